#include "catsync/strings.h"

#include "support/dictionary.h"
#include "support/global_objects.h"
#include "support/resource_strings.h"

#include <map>

void RegisterCatSyncStrings() {
    static const std::map<int, std::string> table = {
        {kStrNoReleaseInfo, "No release info available"},
        {kStrCatalogUpToDate, "The catalog is up to date"},
        {kStrCallingApplication, "The calling application"},
        {kStrDownloadUrlFailed, "Failed to get download URL"},
        {kStrUpdateInfoFailed, "Failed to get update informations from server"},
        {kStrAskCloseCaller, "%s is running.\n\nWould you like to close it and proceed ?"},
        {kStrError, "ERROR: "},
        {kStrCannotExecuteSetup, "ERROR: can not execute Setup program"},
        {kStrClose, "Close"},
        {kStrTextFileFilter, "Text files (*.txt)|*.txt|All files (*.*)|*.*||"},
        {kStrUpdatingCatalog, "Updating catalog..."},
        {kStrRequiredVersions,
         "Latest Catalog version requires the following program\nversions to be installed. Proceed?\n%s"},
        {kStrUpdateError, "!!! ERROR while updating catalog !!!"},
        {kStrInvalidPort, "Invalid Port number"},
        {kStrCloseCallerFirst, "%s is running.\n\nPlease close it before proceeding."},
        {kStrSettingsNotSaved, "The settings could not be saved to %s."},
        {kStrSettingsLineBreak, "The settings were not saved: a value holds a line break."},
        {kStrProxyPasswordNotSaved,
         "The proxy password was not saved: there is no key to protect it with (%s).\nIt is used until "
         "CatSync ends."},
    };
    RegisterResourceStrings(table);
}

std::string CatSyncText(int id) {
    std::string text = GetResourceString(id);
    if (text.empty()) {
        RegisterCatSyncStrings();
        text = GetResourceString(id);
    }
    std::string translated;
    if (auto* dictionary = CGlobalObjectsCollection::Get<CDictionaryMng>("DICTIONARY");
        dictionary && dictionary->Translate(text, translated))
        return translated;
    return text;
}

std::string FormatCatSyncText(int id, std::initializer_list<std::string> args) {
    return FormatTableText(CatSyncText(id), args);
}
