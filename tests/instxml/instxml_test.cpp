// Runs the real instxml program as a process, the way a user or InstXmlW
// does: a temporary installation root with the fixture Catalog, the input in
// a temporary working folder, answers on standard input. Checks the exact
// console text, the exit code and the export document against the fixtures.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <pugixml.hpp>

#include "instxml/dat_file.h"
#include "support/utf8.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = INSTXML_FIXTURES;
const char* const kProgram = INSTXML_PROGRAM;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
        text.replace(pos, from.size(), to);
}

struct CRunResult {
    std::string out;
    std::string err;
    int exitCode = -1;
};

// One child process of the program with pipes on all three standard streams.
class CProgram {
  public:
    CProgram(const std::vector<std::string>& args, const fs::path& cwd,
             const std::map<std::string, std::string>& env) {
        int in[2], out[2], err[2];
        if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
            throw std::runtime_error("pipe");
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
                close(fd);
            if (chdir(cwd.c_str()) != 0)
                _exit(127);
            std::vector<std::string> envText;
            for (const auto& [k, v] : env)
                envText.push_back(k + "=" + v);
            std::vector<char*> argv{const_cast<char*>(kProgram)};
            for (const auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            std::vector<char*> envp;
            for (auto& e : envText)
                envp.push_back(e.data());
            envp.push_back(nullptr);
            execve(kProgram, argv.data(), envp.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        m_in = in[1];
        m_out = out[0];
        m_err = err[0];
        signal(SIGPIPE, SIG_IGN);
    }

    ~CProgram() {
        if (m_pid > 0 && m_exitCode < 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        for (int fd : {m_in, m_out, m_err})
            if (fd >= 0)
                close(fd);
    }

    void Send(const std::string& text) {
        ASSERT_EQ(write(m_in, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void CloseInput() {
        close(m_in);
        m_in = -1;
    }

    // Reads standard output until more than the first `from` bytes arrived
    // and it ends with text; false on timeout or end.
    bool WaitForOutputEnding(const std::string& text, std::chrono::milliseconds timeout, size_t from = 0) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (m_outText.size() <= from || !EndsWith(m_outText, text)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count())))
                return false;
        }
        return true;
    }

    // Reads both streams to their end and waits for the exit (at most 20 s).
    CRunResult Finish() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline && (m_out >= 0 || m_err >= 0))
            ReadSome(100);
        for (;;) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "instxml did not end";
                kill(m_pid, SIGKILL);
                waitpid(m_pid, nullptr, 0);
                m_exitCode = 999;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return {m_outText, m_errText, m_exitCode};
    }

    const std::string& OutputSoFar() const { return m_outText; }

  private:
    static bool EndsWith(const std::string& text, const std::string& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    }

    // One poll over the open output streams; false when both have ended.
    bool ReadSome(int timeoutMs) {
        std::vector<pollfd> fds;
        if (m_out >= 0)
            fds.push_back({m_out, POLLIN, 0});
        if (m_err >= 0)
            fds.push_back({m_err, POLLIN, 0});
        if (fds.empty())
            return false;
        if (poll(fds.data(), fds.size(), timeoutMs) <= 0)
            return true;
        for (const pollfd& p : fds) {
            if (!(p.revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t n = read(p.fd, buffer, sizeof buffer);
            int& fd = p.fd == m_out ? m_out : m_err;
            std::string& text = p.fd == m_out ? m_outText : m_errText;
            if (n > 0) {
                text.append(buffer, static_cast<size_t>(n));
            } else {
                close(fd);
                fd = -1;
            }
        }
        return true;
    }

    pid_t m_pid = -1;
    int m_in = -1, m_out = -1, m_err = -1;
    int m_exitCode = -1;
    std::string m_outText, m_errText;
};

// A temporary installation root (with the fixture Catalog and maps) and a
// working folder; settings folders point inside it too.
class InstxmlRun : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/instxml-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_base = pattern;
        m_root = m_base / "root";
        m_work = m_base / "work";
        fs::create_directories(m_work);
        fs::create_directories(m_base / "home");
        fs::create_directories(m_root);
        fs::copy(kFixtures / "Catalog", m_root / "Catalog", fs::copy_options::recursive);
        fs::copy(kFixtures / "maps", m_root / "maps", fs::copy_options::recursive);
        m_env = {{"VORLANROOT", m_root.string()},
                 {"HOME", (m_base / "home").string()},
                 {"XDG_CONFIG_HOME", (m_base / "home").string()},
                 {"XDG_STATE_HOME", (m_base / "home").string()},
                 {"PATH", "/usr/bin:/bin"}};
    }
    void TearDown() override { fs::remove_all(m_base); }

    std::vector<std::string> Expand(std::vector<std::string> args) const {
        for (auto& a : args)
            ReplaceAll(a, "{root}", m_root.string());
        return args;
    }

    CRunResult Run(const std::vector<std::string>& args, const std::string& input = "") {
        CProgram program(Expand(args), m_work, m_env);
        program.Send(input);
        program.CloseInput();
        return program.Finish();
    }

    // The console text with the build stamp and the root folder made constant.
    std::string Normalise(std::string out) const {
        static const std::regex banner(
            R"(^INSTXML - Rel\. 1\.0 \(Build: [A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-5][0-9]\)\n)");
        EXPECT_TRUE(std::regex_search(out, banner)) << out;
        out = std::regex_replace(out, banner, "INSTXML - Rel. 1.0 (Build: @BUILD@)\n",
                                 std::regex_constants::format_first_only);
        ReplaceAll(out, m_root.string(), "{root}");
        return out;
    }

    std::vector<std::string> FilesInWork() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_work))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_base, m_root, m_work;
    std::map<std::string, std::string> m_env;
};

// ---------------------------------------------------------------------------
// The table of fixture cases: tests/instxml/fixtures/cases/<name>/ holds
// input.dat, expected.txt (console) and, when the run writes one,
// expected.vle. See the README there for regenerating them.

struct CFixtureCase {
    const char* name;
    std::vector<std::string> args; // after the program name; {root} is the installation root
    const char* stdinText;
    int exitCode;
    bool writesVle;
};

void PrintTo(const CFixtureCase& c, std::ostream* os) {
    *os << c.name;
}

const CFixtureCase kCases[] = {
    // Values by type, scale and form; an index the template lacks; CR LF; the last line unread.
    {"values", {"basic.vlt", "input.dat"}, "", 0, true},
    {"quoted_end", {"basic.vlt", "input.dat"}, "", 0, true},
    {"quote_alone", {"basic.vlt", "input.dat"}, "", 0, true},
    {"five_lines", {"basic.vlt", "input.dat"}, "", 0, true},
    {"six_lines", {"basic.vlt", "input.dat"}, "", 0, true},
    {"decimals", {"decimals.vlt", "input.dat"}, "", 0, true},
    // Forms converted to the conversion's type, text-only forms, 64-bit quotient.
    {"forms", {"forms.vlt", "input.dat"}, "", 0, true},
    {"zero_scale", {"zero.vlt", "input.dat"}, "", 3, false},
    {"map_one", {"@{root}/maps/devices.xml", "input.dat"}, "", 0, true},
    {"map_menu", {"@{root}/maps/devices.xml", "input.dat"}, "0\n3\nabc\n2\n", 0, true},
    {"map_menu_eof", {"@{root}/maps/devices.xml", "input.dat"}, "0\n", 4, false},
    {"map_no_device", {"@{root}/maps/devices.xml", "input.dat"}, "", 4, false},
    {"map_not_loaded", {"@{root}/maps/missing.xml", "input.dat"}, "", 3, false},
    // The description is bound, not pasted: a quote and "]" match exactly.
    {"device_quote", {"@{root}/maps/devices.xml", "input.dat"}, "", 0, true},
    // Pasted, this description would select every template of the map.
    {"device_injection", {"@{root}/maps/devices.xml", "input.dat"}, "", 4, false},
    // Windows-1252 lines (device and values) and a control character.
    {"cp1252", {"@{root}/maps/devices.xml", "input.dat"}, "", 0, true},
    // Template name with Windows separators.
    {"backslash_name", {"Sub\\twin_a.vlt", "input.dat"}, "", 0, true},
    // A template saved in the Windows code page is decoded (not copied byte
    // for byte into the UTF-8 export); a character reference UTF-8 cannot
    // carry becomes U+FFFD.
    {"template_cp1252", {"cp1252.vlt", "input.dat"}, "", 0, true},
    // A map declared ISO 8859-1 matches a Windows-1252 device description.
    {"map_latin1", {"@{root}/maps/devices_latin1.xml", "input.dat"}, "", 0, true},
    // Any other declared encoding is refused rather than misread.
    {"template_other_encoding", {"cyrillic.vlt", "input.dat"}, "", 3, false},
    {"map_other_encoding", {"@{root}/maps/devices_koi8.xml", "input.dat"}, "", 3, false},
};

class InstxmlFixture : public InstxmlRun, public ::testing::WithParamInterface<CFixtureCase> {};

TEST_P(InstxmlFixture, MatchesGoldenFiles) {
    const CFixtureCase& c = GetParam();
    const fs::path folder = kFixtures / "cases" / c.name;
    fs::copy_file(folder / "input.dat", m_work / "input.dat");
    const CRunResult run = Run(c.args, c.stdinText);
    const std::string console = Normalise(run.out);
    const fs::path vle = m_work / "input.vle";

    if (std::getenv("INSTXML_REGENERATE")) {
        WriteFile(folder / "expected.txt", console);
        if (fs::exists(vle))
            fs::copy_file(vle, folder / "expected.vle", fs::copy_options::overwrite_existing);
    }
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(console, ReadFile(folder / "expected.txt"));
    EXPECT_EQ(run.err, "");
    if (c.writesVle) {
        ASSERT_TRUE(fs::exists(vle));
        EXPECT_EQ(ReadFile(vle), ReadFile(folder / "expected.vle"));
        // Whatever the input held, the export is well-formed UTF-8 XML.
        EXPECT_TRUE(support::IsValidUtf8(ReadFile(vle)));
        pugi::xml_document reread;
        EXPECT_TRUE(reread.load_file(vle.c_str(), pugi::parse_default, pugi::encoding_utf8));
    } else {
        EXPECT_FALSE(fs::exists(vle)) << "a failed run left an export behind";
    }
    // Nothing else appears beside the input (no temporary files left).
    std::vector<std::string> expected{"input.dat"};
    if (c.writesVle)
        expected.push_back("input.vle");
    EXPECT_EQ(FilesInWork(), expected);
}

std::string CaseName(const ::testing::TestParamInfo<CFixtureCase>& param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, InstxmlFixture, ::testing::ValuesIn(kCases), CaseName);

// ---------------------------------------------------------------------------
// Command line, messages and exit codes.

TEST_F(InstxmlRun, TooFewArgumentsPrintUsage) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"basic.vlt"}}) {
        const CRunResult run = Run(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(Normalise(run.out), "INSTXML - Rel. 1.0 (Build: @BUILD@)\n"
                                      "Not enough parameters.\n\n"
                                      "\tINSTXML {vlt_path | @xml_path} file_in [file_out]\n\n");
    }
}

TEST_F(InstxmlRun, UnreadableInputEndsWithTwo) {
    fs::create_directories(m_work / "folder.dat");
    // Input that never ends or does not fit in memory is refused before it
    // is read: a device, a pipe without a writer, a file above the limit
    // (sparse, so it takes no disk).
    ASSERT_EQ(mkfifo((m_work / "pipe.dat").c_str(), 0600), 0);
    WriteFile(m_work / "huge.dat", "Basic device\n");
    fs::resize_file(m_work / "huge.dat", CDatFile::kMaxDatBytes + 1);
    for (const char* input : {"missing.dat", "folder.dat", "/dev/zero", "pipe.dat", "huge.dat"}) {
        const CRunResult run = Run({"basic.vlt", input});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(Normalise(run.out),
                  "INSTXML - Rel. 1.0 (Build: @BUILD@)\n\nError: Cannot open input file\n");
    }
}

TEST_F(InstxmlRun, MissingInstallationRootIsAConversionError) {
    WriteFile(m_work / "input.dat", "Basic device\nh\nh\nh\n1\nend\n");
    m_env.erase("VORLANROOT");
    const CRunResult run = Run({"basic.vlt", "input.dat"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(Normalise(run.out), "INSTXML - Rel. 1.0 (Build: @BUILD@)\n\n"
                                  "Converting input.dat...\n"
                                  "Error: Catalog not correctly installed.\n\n"
                                  "conversion error.\n\n");
    EXPECT_FALSE(fs::exists(m_work / "input.vle"));
}

TEST_F(InstxmlRun, TemplateThatDoesNotLoadIsNamed) {
    WriteFile(m_work / "input.dat", "Basic device\nh\nh\nh\n1\nend\n");
    const CRunResult run = Run({"nothere.vlt", "input.dat"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.out.find("\nError: Can not load VLT " + m_root.string() +
                           "/Catalog/nothere.vlt\n\n"
                           "conversion error.\n\n"),
              std::string::npos)
        << run.out;
}

// ---------------------------------------------------------------------------
// Where the export goes.

TEST_F(InstxmlRun, OutputPathRules) {
    WriteFile(m_work / "a.dat", "Basic device\nh\nh\nh\n1\nend\n");
    WriteFile(m_work / "abc", "Basic device\nh\nh\nh\n1\nend\n");
    fs::create_directories(m_work / "out");
    fs::create_directories(m_work / "sub");
    struct {
        std::vector<std::string> args;
        std::string expected;
    } const rows[] = {
        {{"basic.vlt", "a.dat"}, "a.vle"},                  // beside the input
        {{"basic.vlt", "a.dat", "sub/b.xml"}, "sub/b.xml"}, // a file path is used unchanged
        {{"basic.vlt", "a.dat", "out"}, "out/a.vle"},       // a folder gets the input's name
        {{"basic.vlt", "a.dat", "out/"}, "out/a.vle"},
        {{"basic.vlt", "abc"}, "abc.vle"}, // a name too short to cut gets the extension added
    };
    for (const auto& row : rows) {
        const CRunResult run = Run(row.args);
        EXPECT_EQ(run.exitCode, 0) << row.expected << "\n" << run.out;
        EXPECT_TRUE(fs::exists(m_work / row.expected)) << row.expected;
    }
}

TEST_F(InstxmlRun, UnwritableOutputIsReportedBeforeAnythingIsWritten) {
    WriteFile(m_work / "input.dat", "Basic device\nh\nh\nh\n1\nend\n");
    const CRunResult run = Run({"basic.vlt", "input.dat", "nofolder/x.vle"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(Normalise(run.out), "INSTXML - Rel. 1.0 (Build: @BUILD@)\n\n"
                                  "Converting input.dat...\n"
                                  "Error: Output file not writable.\n\n"
                                  "conversion error.\n\n");
}

TEST_F(InstxmlRun, OutputNamingTheInputLeavesTheInputAlone) {
    const std::string input = "Basic device\nh\nh\nh\n1\nend\n";
    WriteFile(m_work / "input.vle", input);
    const CRunResult run = Run({"basic.vlt", "input.vle"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.out.find("\nError: Output file is the input file.\n\nconversion error.\n\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(ReadFile(m_work / "input.vle"), input);
}

// A failed run leaves an earlier export exactly as it was and no temporary
// file beside it; a successful one replaces it whole, keeping its mode.
TEST_F(InstxmlRun, EarlierExportSurvivesFailedRuns) {
    WriteFile(m_work / "input.dat", "Zero\nh2\nh3\nh4\n1\n2\n3\n");
    const std::string earlier = "<?xml version=\"1.0\"?><configuration>earlier</configuration>\n";
    WriteFile(m_work / "input.vle", earlier);
    fs::permissions(m_work / "input.vle", fs::perms(0640));

    const std::vector<std::vector<std::string>> failing = {
        {"zero.vlt", "input.dat"},    // fails in the values (scale 0)
        {"nothere.vlt", "input.dat"}, // fails loading the template
    };
    for (const auto& args : failing) {
        const CRunResult run = Run(args);
        EXPECT_EQ(run.exitCode, 3) << run.out;
        EXPECT_EQ(ReadFile(m_work / "input.vle"), earlier);
        EXPECT_EQ(FilesInWork(), (std::vector<std::string>{"input.dat", "input.vle"}));
    }
    m_env.erase("VORLANROOT");
    EXPECT_EQ(Run({"zero.vlt", "input.dat"}).exitCode, 3);
    EXPECT_EQ(ReadFile(m_work / "input.vle"), earlier);

    m_env["VORLANROOT"] = m_root.string();
    const CRunResult ok = Run({"basic.vlt", "input.dat"});
    EXPECT_EQ(ok.exitCode, 0) << ok.out;
    EXPECT_NE(ReadFile(m_work / "input.vle").find("<template>basic.vlt</template>"), std::string::npos);
    EXPECT_EQ(fs::status(m_work / "input.vle").permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_EQ(FilesInWork(), (std::vector<std::string>{"input.dat", "input.vle"}));
}

// ---------------------------------------------------------------------------
// The form comes from the template file: anything but one plain conversion
// is a conversion error naming the index, and nothing is written.

TEST_F(InstxmlRun, UnsafeFormsAreConversionErrors) {
    WriteFile(m_work / "input.dat", "Bad form\nh2\nh3\nh4\n1\n2\n3\n");
    const char* const forms[] = {"%s",   "%n",     "%d%d",    "%*d", "%.*f", "%c",  "%p", "%",
                                 "abc%", "%1000d", "%.1000f", "%ls", "%hhf", "%Ld", "%q"};
    for (const char* form : forms) {
        WriteFile(m_root / "Catalog" / "bad.vlt",
                  std::string("<template><parameters>"
                              "<par ipa=\"0\" form=\"%d\" scale=\"1\"/>"
                              "<par ipa=\"1\" typepar=\"float\" scale=\"1\" form=\"") +
                      form + "\"/></parameters></template>");
        const CRunResult run = Run({"bad.vlt", "input.dat"});
        EXPECT_EQ(run.exitCode, 3) << form;
        EXPECT_EQ(Normalise(run.out), "INSTXML - Rel. 1.0 (Build: @BUILD@)\n\n"
                                      "Converting input.dat...\n"
                                      "Error: Format not valid. Ipa = 1\n\n"
                                      "conversion error.\n\n")
            << form;
        EXPECT_FALSE(fs::exists(m_work / "input.vle")) << form;
    }
}

// ---------------------------------------------------------------------------
// The menu over a pipe, as InstXmlW drives it: each prompt must arrive before
// the program gets its answer (it is flushed without a line end).

TEST_F(InstxmlRun, MenuPromptArrivesBeforeTheAnswer) {
    fs::copy_file(kFixtures / "cases" / "map_menu" / "input.dat", m_work / "input.dat");
    CProgram program(Expand({"@{root}/maps/devices.xml", "input.dat"}), m_work, m_env);
    const std::string prompt = "\nInsert the corresponding number:";
    const auto timeout = std::chrono::seconds(10);
    ASSERT_TRUE(program.WaitForOutputEnding(prompt, timeout)) << program.OutputSoFar();
    EXPECT_NE(program.OutputSoFar().find("\n1. Sub\\twin_a.vlt.\n\n2. Sub\\twin_b.vlt.\n"),
              std::string::npos);
    for (const char* wrong : {"0\n", "3\n", "x\n", "-1\n"}) {
        const size_t before = program.OutputSoFar().size();
        program.Send(wrong);
        ASSERT_TRUE(program.WaitForOutputEnding(prompt, timeout, before)) << program.OutputSoFar();
        EXPECT_EQ(program.OutputSoFar().substr(before), prompt) << wrong;
    }
    program.Send("1\n");
    const CRunResult run = program.Finish();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.ends_with(prompt + "completed.\n\n")) << run.out;
    EXPECT_NE(ReadFile(m_work / "input.vle").find("<parval ipa=\"0\">A5</parval>"), std::string::npos);
}

// Standard input that ends before a valid number: the selection fails at once.
TEST_F(InstxmlRun, MenuEndsWhenInputEnds) {
    fs::copy_file(kFixtures / "cases" / "map_menu" / "input.dat", m_work / "input.dat");
    for (const char* answers : {"", "0\n7\nno\n", "   \n\n"}) {
        const CRunResult run = Run({"@{root}/maps/devices.xml", "input.dat"}, answers);
        EXPECT_EQ(run.exitCode, 4) << answers;
        EXPECT_TRUE(run.out.ends_with("\nWarning: No template number read.\nVLE file not created.\n"))
            << run.out;
    }
}

} // namespace
