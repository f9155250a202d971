#include "catsync/download/download_program.h"

#include "catsync/private_folder.h"
#include "catsync/strings.h"
#include "catsync/svn/svn_client.h"
#include "support/trace.h"

#include <unistd.h>

#include <fstream>

namespace {

class CWaitCursor {
  public:
    explicit CWaitCursor(CDownloadProgramHost& host) : m_host(host) { m_host.BeginWaitCursor(); }
    ~CWaitCursor() { m_host.EndWaitCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

  private:
    CDownloadProgramHost& m_host;
};

// The program name comes from the command line and becomes a file name in
// the temporary folder: it must not reach out of it.
bool UsableProgramName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

bool ReadDownloadUrl(const std::string& path, std::string& url, bool& opened) {
    std::ifstream in(path, std::ios::binary);
    opened = static_cast<bool>(in);
    if (!opened)
        return false;
    std::string line;
    if (!std::getline(in, line))
        return false;
    auto end = line.find_last_not_of(" \t\r");
    line.erase(end == std::string::npos ? 0 : end + 1);
    if (line.empty())
        return false;
    url = line;
    return true;
}

void DownloadProgram(SVNClient& client, const std::string& repositoryRoot, const std::string& programName,
                     const std::string& tempFolder, CDownloadProgramHost& host) {
    CWaitCursor wait(host);
    const std::string fileName = programName + ".ver";
    ZntTraceInN(1, "Updating file %s", fileName.c_str());
    if (!UsableProgramName(programName)) {
        ZntTraceInN(1, "Failed to export %s from server", fileName.c_str());
        host.ClearLog();
        host.AppendLogText(CatSyncText(kStrUpdateInfoFailed));
        return;
    }
    // The release file goes into a folder of this run's own: in the shared
    // temporary folder, another user could take the name first.
    CPrivateTempFolder folder(tempFolder);
    const std::string copy = folder.File(fileName);
    host.ClearLog();
    if (!folder.Valid()) {
        ZntTraceInN(1, "Failed to export %s from server", fileName.c_str());
        host.AppendLogText(CatSyncText(kStrUpdateInfoFailed));
        return;
    }

    const std::string url = repositoryRoot + "/trunk/" + fileName;
    if (!client.Export(url, copy, SVNClient::kHeadRevision, true)) {
        ZntTraceInN(1, "Failed to export %s from server", fileName.c_str());
        host.AppendLogText(CatSyncText(kStrUpdateInfoFailed));
        return;
    }
    std::string downloadUrl;
    bool opened = false;
    if (!ReadDownloadUrl(copy, downloadUrl, opened)) {
        ZntTraceInN(1, opened ? "Failed to read from %s" : "Failed to open %s", copy.c_str());
        host.AppendLogText(CatSyncText(kStrDownloadUrlFailed));
        return;
    }
    ZntTraceInN(1, "Starting to download %s", fileName.c_str());
    host.RunDownloadDialog(downloadUrl, true);
}
