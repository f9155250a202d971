#pragma once
// The worker task of a catalog update: switches every folder listed in the
// program's *.CFG files to the release tag, one after the other, and stops at
// the first switch that fails.

#include "catsync/svn/svn_client.h"
#include "support/wnd_task.h"

#include <atomic>
#include <string>

class CCatalogUpdateTask : public CWndTask {
  public:
    // `client` and `release` belong to the caller and outlive the task; the
    // release is not changed while the task runs. `programFolder` holds the
    // folder list files.
    CCatalogUpdateTask(SVNClient* client, const SVNTagEntry* release, std::string programFolder);
    ~CCatalogUpdateTask() override;

    // Result of the last switch; false when no folder was switched.
    bool Success() const { return m_success; }

    // Switches one listed folder (a line of a folder list, "\" or "/" between
    // its parts) to the release.
    bool SwitchListedFolder(const std::string& line);

  protected:
    void Execute() override;

  private:
    SVNClient* m_client;
    const SVNTagEntry* m_release;
    std::atomic<bool> m_success{false};
    std::string m_programFolder;
};

// The URL a listed folder is switched to: the release URL, "/" and the line,
// with every "\" made a "/".
std::string ListedFolderUrl(const std::string& releaseUrl, const std::string& line);
// The local path of a listed folder, relative to the Catalog folder.
std::string ListedFolderPath(const std::string& line);
