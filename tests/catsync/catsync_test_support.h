#pragma once
// Shared pieces of CatSync's core tests: a temporary user environment, real
// Subversion repositories made with svnadmin, a recording host and a clock
// that waits without waiting.

#include "catsync/catsync_app.h"
#include "catsync/catsync_core.h"
#include "catsync/clock.h"
#include "catsync/host.h"
#include "support/trace.h"
#include "support/wnd_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace cstest {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Runs a program with an argument vector (no shell) in `folder`, its output
// collected; returns the exit code.
inline int RunTool(const std::vector<std::string>& argv, const fs::path& folder = {},
                   std::string* output = nullptr, const std::string& input = {}) {
    int outPipe[2];
    int inPipe[2];
    if (pipe(outPipe) != 0 || pipe(inPipe) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(outPipe[1], 2);
        close(outPipe[0]);
        close(outPipe[1]);
        close(inPipe[0]);
        close(inPipe[1]);
        if (!folder.empty() && chdir(folder.c_str()) != 0)
            _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(inPipe[0]);
    if (!input.empty() && write(inPipe[1], input.data(), input.size()) < 0) {
    }
    close(inPipe[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(outPipe[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    close(outPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline void MustRun(const std::vector<std::string>& argv, const fs::path& folder = {}) {
    std::string output;
    int code = RunTool(argv, folder, &output);
    ASSERT_EQ(code, 0) << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << ": " << output;
}

// A temporary installation and user: HOME, APPDATA (the settings folder),
// the XDG folders, TEMP and the machine store all point inside one folder,
// removed at the end. The installation root holds CatSync/ (program folder)
// and Catalog/.
class CTempInstall {
  public:
    CTempInstall() {
        for (const char* name : kVariables) {
            const char* v = std::getenv(name);
            m_saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/catsync-test-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        fs::create_directories(root / "home");
        fs::create_directories(root / "appdata");
        fs::create_directories(root / "tmp");
        fs::create_directories(programFolder());
        setenv("HOME", (root / "home").c_str(), 1);
        setenv("APPDATA", (root / "appdata").c_str(), 1);
        setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("TEMP", (root / "tmp").c_str(), 1);
        setenv("VORLAN_MACHINE_STORE", machineStore().c_str(), 1);
        unsetenv("http_proxy");
        unsetenv("HTTP_PROXY");
        unsetenv("HOMEDRIVE");
        unsetenv("HOMEPATH");
        unsetenv("PKEXEC_UID");
    }
    ~CTempInstall() {
        ZntStopTrace();
        std::error_code ec;
        fs::current_path("/", ec);
        fs::remove_all(root, ec);
        for (const auto& [name, value] : m_saved)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
    CTempInstall(const CTempInstall&) = delete;
    CTempInstall& operator=(const CTempInstall&) = delete;

    fs::path programFolder() const { return root / "inst" / "CatSync"; }
    fs::path programPath() const { return programFolder() / "CatSync"; }
    fs::path catalog() const { return root / "inst" / "Catalog"; }
    fs::path machineStore() const { return root / "machine.ini"; }
    fs::path settingsFile() const { return root / "appdata" / "CatSync.ini"; }
    std::string binFolder() const { return "/usr/bin"; }

    // A settings file that counts as found, with svn from `bin`.
    void WriteSettings(const std::string& bin, bool automaticCheck = true,
                       const std::string& extra = {}) const {
        WriteFile(settingsFile(), "[SVN]\nBinDir=" + bin +
                                      "\n[Proxy]\nUseProxy=0\n[General]\nAutomaticCheck=" +
                                      (automaticCheck ? "1" : "0") + "\n" + extra);
    }

    fs::path root;

  private:
    static constexpr const char* kVariables[] = {"HOME",
                                                 "APPDATA",
                                                 "XDG_STATE_HOME",
                                                 "XDG_CONFIG_HOME",
                                                 "XDG_DATA_HOME",
                                                 "TEMP",
                                                 "VORLAN_MACHINE_STORE",
                                                 "http_proxy",
                                                 "HTTP_PROXY",
                                                 "HOMEDRIVE",
                                                 "HOMEPATH",
                                                 "PKEXEC_UID"};
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// A repository with trunk and tags folders; each svnmucc call is one revision.
class CRepository {
  public:
    explicit CRepository(const fs::path& root)
        : repo(root / "repo"), url("file://" + (root / "repo").string()) {}

    void Create() {
        MustRun({"svnadmin", "create", repo.string()});
        Mucc("initial layout",
             {"mkdir", url + "/trunk", "mkdir", url + "/tags", "mkdir", url + "/trunk/Common", "mkdir",
              url + "/trunk/Common/Dict", "mkdir", url + "/trunk/Data"});
        Put("trunk/Common/a.txt", "catalog 1.0\n", "a.txt");
    }

    // Runs svnmucc with a message; each call is one revision.
    void Mucc(const std::string& message, std::vector<std::string> actions) {
        std::vector<std::string> argv{"svnmucc", "-m", message};
        argv.insert(argv.end(), actions.begin(), actions.end());
        MustRun(argv);
        ++revision;
    }

    // Puts a file's content at a repository path in one revision.
    void Put(const std::string& path, const std::string& content, const std::string& message) {
        fs::path file = repo.parent_path() / "put.tmp";
        WriteFile(file, content);
        Mucc(message, {"put", file.string(), url + "/" + path});
    }

    void Tag(const std::string& name) {
        Mucc("release " + name, {"cp", "HEAD", url + "/trunk", url + "/tags/" + name});
    }

    fs::path repo;
    std::string url;
    int revision = 0;
};

// The standard scenario, with the working copy of tags/1.0 in `catalog`:
//   r1 folders, r2 trunk/Common/a.txt, r3 trunk/Common/Dict/en.dic, r4 trunk/Data/d.txt,
//   r5 tags/1.0, r6 a.txt changed, r7 tags/1.1, r8 a.txt changed, r9 tags/1.2,
//   r10 tags/1.2/RequiredVersions.ver.
inline void BuildStandardRepository(CRepository& r, const fs::path& catalog) {
    r.Create();
    r.Put("trunk/Common/Dict/en.dic", "<a\n>b\n", "dict");
    r.Put("trunk/Data/d.txt", "data\n", "data");
    r.Tag("1.0");
    r.Put("trunk/Common/a.txt", "catalog 1.1\n", "change 1.1");
    r.Tag("1.1");
    r.Put("trunk/Common/a.txt", "catalog 1.2\n", "change 1.2");
    r.Tag("1.2");
    r.Put("tags/1.2/RequiredVersions.ver", "Meter Lab 2.1.0.0\nGhost Tool 1.0\n", "requirements of 1.2");
    MustRun({"svn", "checkout", "-q", "-r", "5", r.url + "/tags/1.0", catalog.string()});
}

inline constexpr int kRev10 = 5;
inline constexpr int kRev11 = 7;
inline constexpr int kRev12 = 10;

// A clock whose waits pass at once; the time moves on by what was waited.
class CFakeClock : public CCatSyncClock {
  public:
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
    std::chrono::milliseconds waited{0};
    std::chrono::system_clock::time_point Now() override { return now; }
    void Sleep(std::chrono::milliseconds duration) override {
        now += duration;
        waited += duration;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

// Records every call; message boxes and dialogs answer from queues.
class CRecordingHost : public CCatSyncHost {
  public:
    struct Box {
        std::string text;
        std::string caption;
        CMsgButtons buttons;
        CMsgIcon icon;
        int defaultButton;
    };

    int MessageBox(const std::string& text, const std::string& caption, CMsgButtons buttons, CMsgIcon icon,
                   int defaultButton) override {
        std::lock_guard guard(lock);
        boxes.push_back({text, caption, buttons, icon, defaultButton});
        events.push_back("box:" + text);
        if (answers.empty())
            return kAnswerOk;
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    void AppendLogText(const std::string& text) override {
        std::lock_guard guard(lock);
        log += text;
        if (!text.empty() && text.back() != '\n')
            log += '\n';
        events.push_back("log:" + text);
    }
    void ClearLog() override {
        std::lock_guard guard(lock);
        log.clear();
        events.push_back("clearlog");
    }
    void ClearReleaseList() override {
        std::lock_guard guard(lock);
        rows.clear();
    }
    void InsertReleaseRow(int index, const CReleaseRow& row) override {
        std::lock_guard guard(lock);
        rows.insert(rows.begin() + index, row);
    }
    void SetCatalogReleaseText(const std::string& text) override { catalogText = text; }
    void ShowBusyPopup(const std::string& text) override {
        busy = true;
        events.push_back("busy:" + text);
    }
    void CloseBusyPopup() override {
        busy = false;
        events.push_back("busy-closed");
    }
    void EnableUpdateButton(bool enable) override { updateEnabled = enable; }
    void EnableExitButton(bool enable) override { exitEnabled = enable; }
    void PumpMessages() override { ++pumps; }
    CTaskWindow* TaskWindow() override { return &window; }
    int ShowUpdateRequest() override {
        events.push_back("update-request");
        return updateRequestResult;
    }
    int ShowErrorChoice() override {
        events.push_back("error-choice");
        return errorChoiceResult;
    }
    void ShowSettingsDialog() override { events.push_back("settings-dialog"); }

    // Delivers the task's messages to the core until the update completed.
    bool WaitForUpdate(CCatSyncCore& core, std::chrono::seconds limit = std::chrono::seconds(120)) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (core.UpdateRunning() && std::chrono::steady_clock::now() < end)
            window.WaitAndDispatch([&](const TaskMessage& m) { core.OnUpdateCompleted(m.param, m.value); },
                                   std::chrono::milliseconds(100));
        return !core.UpdateRunning();
    }

    std::string Log() {
        std::lock_guard guard(lock);
        return log;
    }

    std::mutex lock;
    std::vector<Box> boxes;
    std::deque<int> answers;
    std::vector<std::string> events;
    std::string log;
    std::vector<CReleaseRow> rows;
    std::string catalogText;
    bool busy = false;
    bool updateEnabled = false;
    bool exitEnabled = true;
    int pumps = 0;
    int updateRequestResult = kChoiceFirst;
    int errorChoiceResult = -1;
    CMessageQueueWindow window;
};

} // namespace cstest
