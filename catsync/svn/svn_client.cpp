#include "catsync/svn/svn_client.h"

#include "catsync/svn/svn_xml.h"

#include "platform/profile.h"
#include "platform/user_folders.h"
#include "support/trace.h"

#include <new>
#include <pugixml.hpp>
#include <strings.h>

namespace {

// A local path that starts with "-" would read as an option.
std::string PathOperand(const std::string& path) {
    std::string out = (!path.empty() && path.front() == '-') ? "./" + path : path;
    // svn reads the text after the last "@" as a peg revision; a final "@"
    // gives an empty one, so a name holding "@" stays the name it is.
    if (out.find('@') != std::string::npos)
        out.push_back('@');
    return out;
}

bool HasLineBreak(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

// The command line as one text for the trace: arguments with blanks or
// quotes in double quotes.
std::string TraceText(const std::vector<std::string>& argv) {
    std::string out;
    for (const auto& a : argv) {
        if (!out.empty())
            out.push_back(' ');
        if (a.empty() || a.find_first_of(" \t\"") != std::string::npos) {
            out.push_back('"');
            for (char c : a) {
                if (c == '"')
                    out.push_back('\\');
                out.push_back(c);
            }
            out.push_back('"');
        } else {
            out += a;
        }
    }
    return out;
}

} // namespace

SVNClient::SVNClient() {
    m_capture = "SVN client not initialised";
}

SVNClient::~SVNClient() = default;

bool SVNClient::Initialize() {
    m_document.reset();
    try {
        m_document = std::make_unique<pugi::xml_document>();
    } catch (const std::bad_alloc&) {
        m_document.reset();
    }
    m_initialised = m_document != nullptr;
    m_capture = "XML functions not available";
    ZntTraceIn0(2, m_initialised ? "SVNClient initialised" : "SVNClient failed to initialise");
    return m_initialised;
}

bool SVNClient::CheckInitialised() const {
    if (!m_initialised)
        ZntTraceIn0(2, "SVNClient NOT initialised");
    return m_initialised;
}

bool SVNClient::RunCommand(const std::vector<std::string>& args, bool xml, bool wait) {
    m_capture.clear();

    std::vector<std::string> argv;
    if (binFolder.empty()) {
        argv.push_back("svn"); // found through PATH
    } else {
        std::string program = binFolder;
        if (program.back() != '/')
            program.push_back('/');
        argv.push_back(program + "svn");
    }
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("--non-interactive");
    if (!configFolder.empty()) {
        argv.push_back("--config-dir");
        argv.push_back(configFolder);
    }
    if (xml)
        argv.push_back("--xml");
    if (!userName.empty()) {
        argv.push_back("--username");
        argv.push_back(userName);
    }
    RunOptions options;
    options.workingFolder = workingFolder;
    if (!password.empty()) {
        argv.push_back("--password-from-stdin");
        argv.push_back("--no-auth-cache");
        options.input = password + "\n";
    }

    ZntTraceIn0(2, TraceText(argv).c_str());

    bool started = RunRedirectedProcess(argv, options);
    if (!started) {
        ZntTraceIn0(2, "ERROR running RunRedirectedProcess !");
        m_capture = "Unable to run SVN client";
        return false;
    }
    if (!wait) {
        ZntTraceIn0(2, "Waiting of command deferred");
        return true;
    }
    if (WaitForExit(false) != 0)
        return false;
    if (!xml)
        return true;

    if (m_document && svnxml::Parse(*m_document, m_capture)) {
        ZntTraceIn0(2, "XML parsed succesfully");
        return true;
    }
    ZntTraceIn0(2, "Failed to parse XML");
    return false;
}

bool SVNClient::GetFileLog(const std::string& target, std::vector<SVNLogEntry>& entries, int limit) {
    if (!CheckInitialised())
        return false;
    entries.clear();
    std::vector<std::string> args{"log", PathOperand(target)};
    if (limit >= 0) {
        args.push_back("--limit");
        args.push_back(std::to_string(limit));
    }
    if (!RunCommand(args, true, true)) {
        ZntTraceInN(2, "SVN log of file %s failed", target.c_str());
        return false;
    }
    ReadLogEntries(entries, std::string());
    return true;
}

bool SVNClient::GetRevisionLog(std::vector<SVNLogEntry>& entries, int revision, const std::string& tag) {
    if (!CheckInitialised())
        return false;
    std::vector<std::string> args{"log"};
    if (revision != kNoRevision) {
        args.push_back(PathOperand(repositoryRoot));
        args.push_back("-r");
        args.push_back(std::to_string(revision));
    }
    if (!RunCommand(args, true, true)) {
        ZntTraceIn0(2, "SVN log command failed");
        return false;
    }
    ReadLogEntries(entries, tag);
    return true;
}

void SVNClient::ReadLogEntries(std::vector<SVNLogEntry>& entries, const std::string& tag) {
    svnxml::ReadLogEntries(*m_document, tag, entries);
}

bool SVNClient::GetTags(std::vector<SVNTagEntry>& tags) {
    if (!CheckInitialised())
        return false;
    tags.clear();
    if (!RunCommand({"ls", PathOperand(repositoryRoot + "/tags")}, true, true)) {
        ZntTraceIn0(2, "SVN ls command failed");
        return false;
    }
    svnxml::ReadTagEntries(*m_document, repositoryRoot, tags);
    return true;
}

bool SVNClient::GetInfo(int& revision, const std::optional<std::string>& path) {
    if (!CheckInitialised())
        return false;
    revision = 0;
    std::vector<std::string> args{"info"};
    if (path)
        args.push_back(PathOperand(*path));
    if (!RunCommand(args, true, true)) {
        ZntTraceIn0(2, "SVN info command failed");
        return false;
    }
    if (svnxml::ReadInfo(*m_document, revision, url, repositoryRoot))
        ParseServerHost(repositoryRoot, serverHost);
    return true;
}

bool SVNClient::ParseServerHost(const std::string& root, std::string& host) {
    auto scheme = root.find("://");
    if (scheme == std::string::npos || scheme == 0)
        return false;
    auto slash = root.find('/', scheme + 3);
    if (slash == std::string::npos)
        return false;
    std::string authority = root.substr(scheme + 3, slash - (scheme + 3));
    auto at = authority.rfind('@');
    if (at != std::string::npos)
        authority.erase(0, at + 1);
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        authority = close == std::string::npos ? authority.substr(1) : authority.substr(1, close - 1);
    } else if (auto colon = authority.find(':'); colon != std::string::npos) {
        authority.erase(colon);
    }
    host = authority;
    return true;
}

bool SVNClient::Export(const std::string& sourceUrl, const std::string& destination, int revision,
                       bool wait) {
    if (!CheckInitialised())
        return false;
    std::vector<std::string> args{"export"};
    if (revision == kHeadRevision) {
        args.push_back("-r");
        args.push_back("HEAD");
    } else if (revision != kNoRevision) {
        args.push_back("-r");
        args.push_back(std::to_string(revision));
    }
    args.push_back(PathOperand(sourceUrl));
    args.push_back(PathOperand(destination));
    return RunCommand(args, false, wait);
}

bool SVNClient::Switch(const std::string& switchUrl, const std::optional<std::string>& path, int revision,
                       bool wait, int conflictMode) {
    if (!CheckInitialised())
        return false;
    std::vector<std::string> args{"switch", PathOperand(switchUrl)};
    if (revision != kNoRevision) {
        args.push_back("-r");
        args.push_back(std::to_string(revision));
    }
    static const char* const kAccept[] = {"postpone", "mine-full", "theirs-full"};
    if (conflictMode >= kAcceptPostpone && conflictMode <= kAcceptTheirsFull) {
        args.push_back("--accept");
        args.push_back(kAccept[conflictMode]);
    }
    if (path)
        args.push_back(PathOperand(*path));
    return RunCommand(args, false, wait);
}

bool SVNClient::SetProxy(const std::string& group, const ProxySettings& proxy) {
    std::string folder = configFolder;
    if (folder.empty()) {
        std::string home = platform::UserHomeFolder();
        if (home.empty())
            return false;
        if (home.back() == '/')
            home.pop_back();
        folder = home + "/.subversion";
    }
    serversFilePath = folder + "/servers";

    if (serverHost.empty()) {
        int ignored = 0;
        if (!GetInfo(ignored, std::nullopt))
            return false;
    }

    // Check everything before the first write, so a refusal changes nothing.
    if (group.empty() || HasLineBreak(group) || group.find_first_of("]=:") != std::string::npos ||
        group.front() == ' ' || group.back() == ' ' || strcasecmp(group.c_str(), "groups") == 0)
        return false;
    for (const std::string* value : std::initializer_list<const std::string*>{
             &serverHost, &proxy.host, &proxy.port, &proxy.userName, &proxy.password})
        if (HasLineBreak(*value))
            return false;

    std::vector<platform::ProfileEntry> wanted;
    if (proxy.useProxy) {
        wanted.emplace_back("http-proxy-host", proxy.host);
        wanted.emplace_back("http-proxy-port", proxy.port);
        if (!proxy.userName.empty() || !proxy.password.empty()) {
            wanted.emplace_back("http-proxy-username", proxy.userName);
            wanted.emplace_back("http-proxy-password", proxy.password);
        }
        // The entries as one "key=value|" list must stay within 1023 characters.
        std::size_t bodyLength = 0;
        for (const auto& [key, value] : wanted)
            bodyLength += key.size() + 1 + value->size() + 1;
        if (bodyLength > 1023)
            return false;
    }

    if (!platform::MakeFolders(folder, 0700))
        return false;
    const platform::ProfileWriteOptions privateFile{0600};
    if (!platform::ProfileWriteString(serversFilePath, "groups", group, serverHost, privateFile))
        return false;

    // The group's section holds exactly the wanted keys afterwards.
    std::vector<platform::ProfileEntry> entries;
    for (const std::string& key : platform::ProfileGetKeys(serversFilePath, group)) {
        bool keep = false;
        for (const auto& w : wanted)
            keep = keep || strcasecmp(w.first.c_str(), key.c_str()) == 0;
        if (!keep)
            entries.emplace_back(key, std::nullopt);
    }
    entries.insert(entries.end(), wanted.begin(), wanted.end());
    return platform::ProfileWriteSection(serversFilePath, group, entries, privateFile);
}
