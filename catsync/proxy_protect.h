#pragma once
// The stored proxy password is protected per user: "enc1:" followed by the
// base64 of a random nonce and the secretbox of the password, under a key kept
// in a per-user key file (mode 0600, made on first use). Unprotecting a value
// without that prefix, or one that does not decrypt, gives the value itself, so
// settings files that hold the password in clear text are still read.

#include <optional>
#include <string>

inline constexpr const char* kProtectedPrefix = "enc1:";

// Where the per-user key lives: the user's state folder, else beside the settings file.
std::string ProxyKeyFilePath();

// The protected form of a password; "" for "". nullopt when no key could be
// had (the caller must then not store the password at all).
std::optional<std::string> ProtectProxyPassword(const std::string& clear,
                                                const std::string& keyFile = ProxyKeyFilePath());

// The password behind a stored value (see above). Never fails.
std::string UnprotectProxyPassword(const std::string& stored,
                                   const std::string& keyFile = ProxyKeyFilePath());

// Whether a stored value is in the protected form.
bool IsProtectedValue(const std::string& stored);
