#pragma once
// CatSync's string table. User-visible texts come from it and pass through the
// translation manager registered under "DICTIONARY", when there is one.

#include <initializer_list>
#include <string>

enum CatSyncStringId : int {
    kStrNoReleaseInfo = 103,
    kStrCatalogUpToDate = 104,
    kStrCallingApplication = 105,
    kStrUpdateInfoFailed = 107,
    kStrDownloadUrlFailed = 106,
    kStrAskCloseCaller = 108,
    kStrError = 109,
    kStrCannotExecuteSetup = 110,
    kStrClose = 111,
    kStrTextFileFilter = 112,
    kStrUpdatingCatalog = 113,
    kStrRequiredVersions = 114,
    kStrUpdateError = 115,
    kStrInvalidPort = 116,
    kStrCloseCallerFirst = 131,
    kStrSettingsNotSaved = 140,
    kStrSettingsLineBreak = 141,
    kStrProxyPasswordNotSaved = 142,
};

// The caption of CatSync's message boxes.
inline constexpr const char* kCatSyncAppName = "CatSync";

// Registers the table with the support library (once at start; repeating is harmless).
void RegisterCatSyncStrings();

// String `id`, translated when a dictionary has it.
std::string CatSyncText(int id);
// String `id` (translated first) with its "%s" filled by the arguments as plain text.
std::string FormatCatSyncText(int id, std::initializer_list<std::string> args);
