// A whole CatSync update check (svn info, the tag list, the log of every newer
// tag, the calling program's release file twice) against a local repository
// with 200 tags, 50 of them newer than the working copy, beside a shell script
// that runs the same svn commands back to back. The ratio of the two is
// CatSync's own cost on top of svn's.
//
// Then the figure a user feels: from starting CatSync /A (its start-up and
// window, run offscreen by catsync_snapshot --listed, which ends once the
// window lists the updates) to the listed updates, beside the same script, in
// the same rounds.

#include "catsync/catsync_app.h"
#include "catsync/catsync_core.h"
#include "catsync/host.h"
#include "support/wnd_task.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kOldTags = 150;
constexpr int kNewTags = 50;

int Run(const std::vector<std::string>& argv, const fs::path& folder = {}) {
    pid_t pid = fork();
    if (pid == 0) {
        if (!folder.empty() && chdir(folder.c_str()) != 0)
            _exit(126);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void MustRun(const std::vector<std::string>& argv, const fs::path& folder = {}) {
    if (Run(argv, folder) != 0) {
        std::fprintf(stderr, "failed: %s %s\n", argv[0].c_str(), argv.size() > 1 ? argv[1].c_str() : "");
        std::exit(1);
    }
}

std::string TagName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "t%03d", i);
    return name;
}

// Single quotes for the script's arguments.
std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class CNullHost : public CCatSyncHost {
  public:
    int MessageBox(const std::string&, const std::string&, CMsgButtons, CMsgIcon, int) override {
        return kAnswerOk;
    }
    void AppendLogText(const std::string&) override {}
    void ClearLog() override {}
    void ClearReleaseList() override { rows = 0; }
    void InsertReleaseRow(int, const CReleaseRow&) override { ++rows; }
    void SetCatalogReleaseText(const std::string&) override {}
    void ShowBusyPopup(const std::string&) override {}
    void CloseBusyPopup() override {}
    void EnableUpdateButton(bool) override {}
    void EnableExitButton(bool) override {}
    void PumpMessages() override {}
    CTaskWindow* TaskWindow() override { return &window; }
    int ShowUpdateRequest() override { return kChoiceFirst; }
    int ShowErrorChoice() override { return -1; }
    void ShowSettingsDialog() override {}
    int rows = 0;
    CMessageQueueWindow window;
};

struct CFixture {
    fs::path root;
    fs::path catalog;
    std::string url;
    fs::path script;
    CNullHost host;
    std::unique_ptr<CCatSyncApp> app;
    std::unique_ptr<CCatSyncCore> core;

    CFixture() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/catsync-bench-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::exit(1);
        root = pattern;
        for (const char* sub : {"home", "appdata", "tmp", "inst/CatSync"})
            fs::create_directories(root / sub);
        setenv("HOME", (root / "home").c_str(), 1);
        setenv("APPDATA", (root / "appdata").c_str(), 1);
        setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("TEMP", (root / "tmp").c_str(), 1);
        setenv("VORLAN_MACHINE_STORE", (root / "machine.ini").c_str(), 1);
        std::ofstream(root / "machine.ini") << "[Software\\Vorlan\\Catalog]\nVersion=old\n";
        std::ofstream(root / "appdata" / "CatSync.ini") << "[SVN]\nBinDir=/usr/bin\n[Proxy]\nUseProxy=0\n";

        fs::path repo = root / "repo";
        url = "file://" + repo.string();
        MustRun({"svnadmin", "create", repo.string()});
        std::ofstream(root / "a.txt") << "catalog\n";
        MustRun({"svnmucc", "-m", "layout", "mkdir", url + "/trunk", "mkdir", url + "/tags", "mkdir",
                 url + "/trunk/Common", "put", (root / "a.txt").string(), url + "/trunk/Common/a.txt"});
        std::vector<std::string> old{"svnmucc", "-m", "old releases"};
        for (int i = 0; i < kOldTags; ++i)
            old.insert(old.end(), {"cp", "HEAD", url + "/trunk", url + "/tags/" + TagName(i)});
        MustRun(old);
        catalog = root / "inst" / "Catalog";
        MustRun({"svn", "checkout", "-q", url + "/tags/" + TagName(0), catalog.string()});
        for (int i = kOldTags; i < kOldTags + kNewTags; ++i)
            MustRun({"svnmucc", "-m", "release " + TagName(i), "cp", "HEAD", url + "/trunk",
                     url + "/tags/" + TagName(i)});
        int revision = 2 + kNewTags;
        for (int i = 0; i < 3; ++i) {
            std::ofstream(root / "Prog.ver") << "http://example/setup\n# " << i << "\n";
            MustRun({"svnmucc", "-m", "$2." + std::to_string(i) + " release " + std::to_string(i), "put",
                     (root / "Prog.ver").string(), url + "/trunk/Prog.ver"});
        }

        // The same commands as a script, as the client runs them.
        script = root / "check.sh";
        std::ofstream s(script);
        auto line = [&](std::vector<std::string> args) {
            s << "/usr/bin/svn";
            for (const std::string& a : args)
                s << ' ' << Quote(a);
            s << " --non-interactive --xml >/dev/null\n";
        };
        s << "cd " << Quote(catalog.string()) << " || exit 1\n";
        line({"info", "Common"});
        line({"ls", url + "/tags"});
        for (int r = 3; r <= revision; ++r)
            line({"log", url, "-r", std::to_string(r)});
        line({"log", url + "/trunk/Prog.ver", "--limit", "1"});
        line({"log", url + "/trunk/Prog.ver"});
        s.close();

        app = std::make_unique<CCatSyncApp>((root / "inst" / "CatSync" / "CatSync").string(),
                                            std::vector<std::string>{"/PN:Prog", "/PV:1.0"}, host);
        app->SetAdminOverride(true);
        if (app->InitInstance() != CCatSyncApp::StartResult::RunDialog)
            std::exit(1);
        core = std::make_unique<CCatSyncCore>(*app, host);
    }
    ~CFixture() {
        core.reset();
        app.reset();
        std::error_code ec;
        fs::current_path("/", ec);
        fs::remove_all(root, ec);
    }
};

CFixture* g_fixture = nullptr;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One CatSync update check in process; false unless it found what the fixture holds.
bool TimeCheck(double& seconds) {
    const auto start = Clock::now();
    bool found = false;
    const bool ok = g_fixture->core->CheckForUpdates(found) && found &&
                    g_fixture->core->CatalogLog().size() == kNewTags && g_fixture->host.rows == 2;
    seconds = SecondsSince(start);
    return ok;
}

bool TimeScript(double& seconds) {
    const auto start = Clock::now();
    const bool ok = Run({"/bin/sh", g_fixture->script.string()}) == 0;
    seconds = SecondsSince(start);
    return ok;
}

// The program started as a user or a configurator starts it, until its window
// lists the program row and the catalog row.
bool TimeWindow(double& seconds) {
    const auto start = Clock::now();
    const bool ok = Run({CATSYNC_SNAPSHOT, "--listed", "/A", "/PN:Prog", "/PV:1.0",
                         "/C:" + g_fixture->catalog.string()}) == 0;
    seconds = SecondsSince(start);
    return ok;
}

// svn's own time drifts by several percent between runs of a few seconds, so
// the three are measured in rounds, in a rotating order, and compared round by
// round: the ratios are the medians of each round's ratio to the script.
void BM_CheckScriptWindowRounds(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    bool (*const measures[])(double&) = {TimeScript, TimeCheck, TimeWindow};
    const char* const failures[] = {"the svn script failed",
                                    "the check did not find the 50 newer tags and the program release",
                                    "CatSync's window listed no updates"};
    std::vector<double> script, check, window, checkRatio, windowRatio;
    int round = 0;
    for (auto _ : state) {
        double seconds[3] = {};
        for (int k = 0; k < 3; ++k) {
            const int which = (round + k) % 3;
            if (!measures[which](seconds[which])) {
                state.SkipWithError(failures[which]);
                return;
            }
        }
        ++round;
        script.push_back(seconds[0]);
        check.push_back(seconds[1]);
        window.push_back(seconds[2]);
        checkRatio.push_back(seconds[1] / seconds[0]);
        windowRatio.push_back(seconds[2] / seconds[0]);
    }
    state.counters["script_ms"] = Median(script) * 1000;
    state.counters["check_ms"] = Median(check) * 1000;
    state.counters["window_ms"] = Median(window) * 1000;
    state.counters["check_ratio"] = Median(checkRatio);
    state.counters["window_ratio"] = Median(windowRatio);
    state.counters["svn_commands"] = 2 + kNewTags + 2;
    std::printf("median of %d rounds: CheckForUpdates %.1f ms, same svn commands from a script %.1f ms, "
                "CatSync /A until its window lists the updates %.1f ms\n"
                "check / script %.3f (rounds %.3f to %.3f), window / script %.3f (rounds %.3f to %.3f)\n",
                round, Median(check) * 1000, Median(script) * 1000, Median(window) * 1000, Median(checkRatio),
                *std::min_element(checkRatio.begin(), checkRatio.end()),
                *std::max_element(checkRatio.begin(), checkRatio.end()), Median(windowRatio),
                *std::min_element(windowRatio.begin(), windowRatio.end()),
                *std::max_element(windowRatio.begin(), windowRatio.end()));
}

BENCHMARK(BM_CheckScriptWindowRounds)->Unit(benchmark::kMillisecond)->Iterations(25);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CFixture fixture;
    g_fixture = &fixture;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_fixture = nullptr;
    return 0;
}
