#pragma once
// The check a downloaded setup passes before it may run, and its start. Both
// work on one opened file: what gpgv checked is what runs, even should the
// name come to mean another file meanwhile.

#include <string>

// Name of the keyring beside the program that holds the maker's signing keys.
inline constexpr const char* kTrustedKeysFile = "trusted-keys.gpg";

// True when `sigPath` is a detached OpenPGP signature of the content of the
// open file `fd` made by a key in `keyringPath`, as gpgv judges it (only that
// keyring is consulted). `shownPath` names the file in the trace.
bool VerifySetupSignature(int fd, const std::string& sigPath, const std::string& keyringPath,
                          const std::string& shownPath);

// Gives the open file its run bit and starts it without arguments, in a
// session of its own, without waiting for it. True when it started.
bool StartSetup(int fd, const std::string& shownPath);

// Opens the file once, checks it against `filePath` + ".sig", and only then
// gives it the run bit and starts it. Traces why a setup was refused.
bool VerifyAndStartSetup(const std::string& filePath, const std::string& keyringPath);
