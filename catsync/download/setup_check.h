#pragma once
// The check a downloaded setup passes before it may run, and its start.

#include <string>

// Name of the keyring beside the program that holds the maker's signing keys.
inline constexpr const char* kTrustedKeysFile = "trusted-keys.gpg";

// True when `sigPath` is a detached OpenPGP signature of `filePath` made by a
// key in `keyringPath`, as gpgv judges it (only that keyring is consulted).
bool VerifySetupSignature(const std::string& filePath, const std::string& sigPath,
                          const std::string& keyringPath);

// Gives the file its run bit and starts it without arguments, in a session of
// its own, without waiting for it. True when it started.
bool StartSetup(const std::string& filePath);

// The signature check, then the start; the run bit comes only after the check.
// Traces why a setup was refused.
bool VerifyAndStartSetup(const std::string& filePath, const std::string& keyringPath);
