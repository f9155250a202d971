#pragma once
// CatSync's repository client: runs the Subversion command-line client `svn`
// from the bin folder and reads its XML output with pugixml.
//
// Every argument is handed to svn as exactly one argument (no shell), and every
// run adds --non-interactive so that a prompt can never hang the caller. A
// password reaches svn on its standard input (--password-from-stdin, with
// --no-auth-cache), never on its command line or in a trace.

#include "catsync/svn/console_runner.h"
#include "catsync/svn/proxy_settings.h"
#include "catsync/svn/svn_records.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pugi {
class xml_document;
}

class SVNClient : public CConsoleRunner {
  public:
    // Revision arguments: no revision given, and the newest one (Export only).
    static constexpr int kNoRevision = -1;
    static constexpr int kHeadRevision = -2;
    // Conflict modes of Switch; any other value adds no --accept option.
    static constexpr int kAcceptPostpone = 0;
    static constexpr int kAcceptMineFull = 1;
    static constexpr int kAcceptTheirsFull = 2;

    SVNClient();
    ~SVNClient() override;

    // Makes the XML document ready. The capture buffer then reads
    // "XML functions not available" until the next command.
    bool Initialize();

    // Runs svn from the bin folder with these arguments (one element each),
    // then --non-interactive, --xml when asked, and the credentials. With wait,
    // waits for the end: a non-zero exit code gives false, and with xml the
    // output must parse. Without wait returns true once started; the caller
    // then polls ProcessRunning and calls WaitForExit itself.
    bool RunCommand(const std::vector<std::string>& args, bool xml, bool wait);

    // A copy of the capture buffer: svn's output, or "Unable to run SVN client",
    // "XML functions not available", "SVN client not initialised".
    std::string GetLastOutput() const { return m_capture; }
    std::string GetRepositoryRoot() const { return repositoryRoot; }

    // Queries (all with xml, all waiting). Each refuses with false, its
    // arguments untouched, while the client is not initialised.
    // Empties `entries`, then appends the log of `target`; limit -1: all.
    bool GetFileLog(const std::string& target, std::vector<SVNLogEntry>& entries, int limit);
    // Appends (does not empty) the log of `revision` of the repository root,
    // each entry carrying `tag`; revision -1: the log of the current folder.
    bool GetRevisionLog(std::vector<SVNLogEntry>& entries, int revision, const std::string& tag);
    // Empties `tags`, then lists the repository's tags (sorted by name).
    bool GetTags(std::vector<SVNTagEntry>& tags);
    // The revision of the working copy at `path` (the current folder when
    // nullopt); also sets url, repositoryRoot and serverHost.
    bool GetInfo(int& revision, const std::optional<std::string>& path);

    // Actions (without xml).
    bool Export(const std::string& sourceUrl, const std::string& destination, int revision, bool wait);
    bool Switch(const std::string& url, const std::optional<std::string>& path, int revision, bool wait,
                int conflictMode);

    // Sends svn's requests to the repository's host through the proxy:
    // writes the "servers" file of the configuration folder (mode 0600), key `group` in [groups] set
    // to the server host and the section [group] holding http-proxy-host,
    // http-proxy-port and, when either is set, http-proxy-username and
    // http-proxy-password (no keys at all when the proxy is off). Refuses with
    // false, writing nothing, when a value holds a line break or the entries
    // exceed 1023 characters.
    bool SetProxy(const std::string& group, const ProxySettings& proxy);

    // The host name in a repository root URL: the text between "://" and the
    // next "/", without user information or port (svn's groups match the
    // host name alone). False, `host` untouched, when the URL has no such part.
    static bool ParseServerHost(const std::string& root, std::string& host);

    void SetBinFolder(const std::string& folder) { binFolder = folder; }
    void SetUserName(const std::string& name) { userName = name; }
    void SetPassword(const std::string& secret) { password = secret; }

    // Written by the application.
    std::string binFolder; // folder that holds the svn program
    std::string userName;  // passed to svn when not empty
    std::string password;  // passed to svn (on its standard input) when not empty
    // Folder svn runs in; empty: the current folder.
    std::string workingFolder;
    // svn's configuration folder (--config-dir on every command, and where
    // SetProxy writes "servers"); empty: the user's $HOME/.subversion.
    std::string configFolder;

    // Set by SetProxy and GetInfo.
    std::string serversFilePath;
    std::string serverHost;
    std::string url;
    std::string repositoryRoot;

    bool IsInitialised() const { return m_initialised; }
    // The XML of the last parsed command; null before Initialize.
    const pugi::xml_document* Document() const { return m_document.get(); }

  private:
    bool CheckInitialised() const;
    void ReadLogEntries(std::vector<SVNLogEntry>& entries, const std::string& tag);

    bool m_initialised = false;
    std::unique_ptr<pugi::xml_document> m_document;
};
