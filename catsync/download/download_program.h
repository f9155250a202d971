#pragma once
// The Update command on the calling program's row: reads the setup's address
// from the program's release file in the repository and runs the download.

#include <string>

class SVNClient;

// What DownloadProgram asks of the main window.
class CDownloadProgramHost {
  public:
    virtual ~CDownloadProgramHost() = default;
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    virtual void ClearLog() = 0;
    virtual void AppendLogText(const std::string& text) = 0;
    // Runs the download dialog modally (CDownloadDlg behind it).
    virtual void RunDownloadDialog(const std::string& url, bool runAfterDownload) = 0;
};

// Exports "<repository root>/trunk/<program name>.ver" at HEAD into a
// folder private to this call inside `tempFolder` (removed at the end), takes its first line as the setup's
// address and runs the download dialog with it, the setup to be started. Failures go to the change-log box
// (strings 107 and 106) and the trace.
void DownloadProgram(SVNClient& client, const std::string& repositoryRoot, const std::string& programName,
                     const std::string& tempFolder, CDownloadProgramHost& host);

// The first line of a release file without its line end and trailing blanks;
// false when the file cannot be opened (`opened` false) or has no line with
// text (`opened` true).
bool ReadDownloadUrl(const std::string& path, std::string& url, bool& opened);
