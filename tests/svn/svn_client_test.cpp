// SVNClient against the real svn and a real repository made with svnadmin,
// and, for exact command lines and the password path, against a recording
// stand-in put in the bin folder.

#include "catsync/svn/svn_client.h"
#include "platform/profile.h"
#include "svn_test_support.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <functional>
#include <regex>
#include <sys/stat.h>

using fixtures::ReadWholeFile;
using fixtures::WriteWholeFile;
using svn_test::CTraceCapture;
using svn_test::Svn;

namespace {

::testing::Environment* const g_home = ::testing::AddGlobalTestEnvironment(new svn_test::CPrivateHome);

// trunk/Common/a.txt, trunk/CatSync.rel (a release file with "$" records),
// trunk/RequiredVersions.ver from r4, and the tags
//   1.0 (r3), 1.1 (r5), "2.0 beta & co@x" (r7), 9.9-nodate (r8, no svn:date).
class CRepository {
public:
    // The log collects the output of every build step, so a failed Build can be reported together
    // with svn's messages.
    fixtures::CTempFolder dir{"svn-repo"};
    std::string url;
    std::string log;

    // The steps are chained with &&, so the first failure stops the build; the revision numbers in
    // the trailing comments follow because each commit or copy adds exactly one revision.
    bool Build() {
        std::string repo = dir / "repo";
        url = "file://" + repo;
        std::string trunk = dir / "trunk";
        auto ok = [this](const fixtures::CRunResult& r) {
            log += r.output;
            return r.exitCode == 0;
        };
        auto commit = [&](const std::string& message) { return ok(Svn({"commit", "-q", "-m", message, trunk})); };
        auto tag = [&](const std::string& name, const std::string& message) {
            // The trailing "@" closes the peg-revision syntax, so a tag name that itself contains
            // "@" is taken literally.
            return ok(Svn({"copy", "-q", url + "/trunk", url + "/tags/" + name + "@", "-m", message}));
        };
        // The last step deletes svn:date from r8, giving GetTags a tag that has no date.
        return ok(fixtures::RunProgram({"svnadmin", "create", repo})) &&
               ok(Svn({"mkdir", "-q", "--parents", "-m", "Layout", url + "/trunk/Common", url + "/tags"})) &&
               ok(Svn({"checkout", "-q", url + "/trunk", trunk})) &&
               WriteWholeFile(trunk + "/Common/a.txt", "v1\n") &&
               WriteWholeFile(trunk + "/CatSync.rel", "http://example.invalid/setup-1.0.0\n") &&
               ok(Svn({"add", "-q", trunk + "/Common/a.txt", trunk + "/CatSync.rel"})) &&
               commit("$1.0.0$First release") &&                                  // r2
               tag("1.0", "Tag 1.0") &&                                             // r3
               WriteWholeFile(trunk + "/Common/a.txt", "v2\n") &&
               WriteWholeFile(trunk + "/CatSync.rel", "http://example.invalid/setup-1.1.0\n") &&
               WriteWholeFile(trunk + "/RequiredVersions.ver", "CatSync 1.1.0\n") &&
               ok(Svn({"add", "-q", trunk + "/RequiredVersions.ver"})) &&
               commit("$1.1.0$Second release") &&                                 // r4
               tag("1.1", "Tag 1.1") &&                                             // r5
               WriteWholeFile(trunk + "/CatSync.rel", "http://example.invalid/setup-1.2.0\n") &&
               commit("$1.2.0$Third release") &&                                  // r6
               tag("2.0 beta & co@x", "Tag with an odd name") &&                    // r7
               tag("9.9-nodate", "Tag without date") &&                             // r8
               ok(fixtures::RunProgram({"svnadmin", "delrevprop", repo, "-r", "8", "svn:date"}));
    }

    // A fresh working copy of trunk.
    std::string Checkout(const fixtures::CTempFolder& where) const {
        // The working copy is put in a "Catalog" folder inside the given temporary folder, and its
        // path is returned.
        std::string wc = where / "Catalog";
        auto r = Svn({"checkout", "-q", url + "/trunk", wc});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return wc;
    }
};

// The repository is built once for the whole suite and shared; each test gets a freshly
// initialised client and its own temporary folder.
class SvnClientRepo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_repo = new CRepository;
        ASSERT_TRUE(s_repo->Build()) << s_repo->log;
    }
    static void TearDownTestSuite() {
        delete s_repo;
        s_repo = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(s_repo);
        ASSERT_TRUE(client.Initialize());
        client.repositoryRoot = s_repo->url;
    }
    static const std::string& Url() { return s_repo->url; }

    static CRepository* s_repo;
    SVNClient client;
    fixtures::CTempFolder temp{"svn-test"};
};

CRepository* SvnClientRepo::s_repo = nullptr;

// Dates from svn are expected to be reduced to the day, in YYYY-MM-DD form.
const std::regex kDay("\\d{4}-\\d{2}-\\d{2}");

} // namespace

TEST_F(SvnClientRepo, GetInfoReadsRevisionUrlAndRoot) {
    std::string wc = s_repo->Checkout(temp);
    // repositoryRoot is cleared and serverHost is set beforehand, to show that GetInfo fills both
    // in again.
    client.repositoryRoot.clear();
    client.serverHost = "previous";
    client.workingFolder = wc;
    CTraceCapture trace;
    int revision = -5;
    ASSERT_TRUE(client.GetInfo(revision, "Common")) << client.GetLastOutput();
    // The checkout is at HEAD, which is r8 after the last tag.
    EXPECT_EQ(revision, 8);
    EXPECT_EQ(client.url, Url() + "/trunk/Common");
    EXPECT_EQ(client.GetRepositoryRoot(), Url());
    // A file URL has no host, so serverHost becomes empty rather than staying "previous".
    EXPECT_EQ(client.serverHost, "") << "file:/// names no host";
    EXPECT_TRUE(trace.Has("Local revision is: 8"));
    EXPECT_TRUE(trace.Has("Repository root is: " + Url()));

    ASSERT_TRUE(client.GetInfo(revision, std::nullopt));
    EXPECT_EQ(client.url, Url() + "/trunk");
}

TEST_F(SvnClientRepo, GetTagsListsTagsByNameAndSkipsOneWithoutDate) {
    // Three entries are already present, so the exact size of 3 afterwards shows that GetTags
    // replaces the contents; the undated r8 tag is skipped.
    std::vector<SVNTagEntry> tags(3);
    CTraceCapture trace;
    ASSERT_TRUE(client.GetTags(tags)) << client.GetLastOutput();
    ASSERT_EQ(tags.size(), 3u);
    const std::pair<const char*, int> expected[] = {{"1.0", 3}, {"1.1", 5}, {"2.0 beta & co@x", 7}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tags[i].name, expected[i].first);
        EXPECT_EQ(tags[i].revision, expected[i].second);
        EXPECT_TRUE(std::regex_match(tags[i].date, kDay)) << tags[i].date;
        EXPECT_EQ(tags[i].url, Url() + "/tags/" + expected[i].first);
    }
    EXPECT_TRUE(trace.Has("No date, msg or commit/date"));
    EXPECT_TRUE(trace.Has("Added tag: (5) 1.1 (" + tags[1].date + ")"));
}

TEST_F(SvnClientRepo, GetRevisionLogAppendsWithTheTagName) {
    std::vector<SVNLogEntry> log(1);
    log[0].message = "kept";
    // GetRevisionLog appends to the vector, so the entry marked "kept" survives, and it stamps
    // each new entry with the tag name it was given.
    ASSERT_TRUE(client.GetRevisionLog(log, 3, "1.0")) << client.GetLastOutput();
    ASSERT_TRUE(client.GetRevisionLog(log, 5, "1.1")) << client.GetLastOutput();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].message, "kept");
    EXPECT_EQ(log[1].revision, 3);
    EXPECT_EQ(log[1].tag, "1.0");
    EXPECT_EQ(log[1].message, "Tag 1.0");
    EXPECT_TRUE(std::regex_match(log[1].date, kDay)) << log[1].date;
    EXPECT_EQ(log[2].revision, 5);
    EXPECT_EQ(log[2].tag, "1.1");
    EXPECT_EQ(log[2].message, "Tag 1.1");

    // Revision -1: the log of the working copy in the current folder.
    std::string wc = s_repo->Checkout(temp);
    client.workingFolder = wc;
    std::vector<SVNLogEntry> wcLog;
    // kNoRevision logs the working copy in workingFolder: r1 (layout), r2, r4 and r6 touched
    // trunk, while the tag copies did not; the newest entry comes first.
    ASSERT_TRUE(client.GetRevisionLog(wcLog, SVNClient::kNoRevision, "wc"));
    ASSERT_EQ(wcLog.size(), 4u); // r6, r4, r2, r1 touched trunk
    EXPECT_EQ(wcLog.front().revision, 6);
    EXPECT_EQ(wcLog.back().revision, 1);
}

TEST_F(SvnClientRepo, GetFileLogHonoursTheLimitNewestFirst) {
    std::string target = Url() + "/trunk/CatSync.rel";
    std::vector<SVNLogEntry> log(5);
    // A limit of 1 keeps only the newest change, and the five earlier entries are replaced, not
    // added to.
    ASSERT_TRUE(client.GetFileLog(target, log, 1)) << client.GetLastOutput();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].revision, 6);
    EXPECT_EQ(log[0].message, "$1.2.0$Third release");
    EXPECT_EQ(log[0].tag, "");

    // -1 means no limit, so all three commits that touched the file come back, newest first.
    ASSERT_TRUE(client.GetFileLog(target, log, -1));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].revision, 6);
    EXPECT_EQ(log[1].revision, 4);
    EXPECT_EQ(log[2].revision, 2);
    EXPECT_EQ(log[2].message, "$1.0.0$First release");
    for (const auto& e : log)
        EXPECT_TRUE(std::regex_match(e.date, kDay)) << e.date;
}

TEST_F(SvnClientRepo, ExportAtHeadAtARevisionAndFromTags) {
    std::string rel = Url() + "/trunk/CatSync.rel";
    struct Case {
        std::string source;
        int revision;
        std::string content;
    };
    // The cases cover HEAD, no revision, an old revision, a file in a tag, and the tag whose name
    // holds spaces, "&" and "@"; the destination also contains a space and "@" and must be used as
    // a literal path.
    const Case cases[] = {
        {rel, SVNClient::kHeadRevision, "http://example.invalid/setup-1.2.0\n"},
        {rel, SVNClient::kNoRevision, "http://example.invalid/setup-1.2.0\n"},
        {rel, 2, "http://example.invalid/setup-1.0.0\n"},
        {Url() + "/tags/1.1/RequiredVersions.ver", 5, "CatSync 1.1.0\n"},
        {Url() + "/tags/2.0 beta & co@x/CatSync.rel", 7, "http://example.invalid/setup-1.2.0\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::string destination = temp / ("export " + std::to_string(n++) + "@x");
        ASSERT_TRUE(client.Export(c.source, destination, c.revision, true)) << c.source << client.GetLastOutput();
        EXPECT_EQ(ReadWholeFile(destination), c.content) << c.source;
    }
    // A release without the file: false, and svn's message for the user.
    EXPECT_FALSE(client.Export(Url() + "/tags/1.0/RequiredVersions.ver", temp / "none", 3, true));
    EXPECT_NE(client.GetLastOutput().find("svn: E"), std::string::npos) << client.GetLastOutput();
}

TEST_F(SvnClientRepo, SwitchMovesFoldersToATag) {
    std::string wc = s_repo->Checkout(temp);
    client.workingFolder = wc;
    // Only the Common folder is switched to the tag at r3, taking the incoming side of any
    // conflict.
    ASSERT_TRUE(client.Switch(Url() + "/tags/1.0/Common", "Common", 3, true, SVNClient::kAcceptTheirsFull))
        << client.GetLastOutput();
    EXPECT_EQ(ReadWholeFile(wc + "/Common/a.txt"), "v1\n");
    int revision = 0;
    ASSERT_TRUE(client.GetInfo(revision, "Common"));
    EXPECT_EQ(revision, 3);
    EXPECT_EQ(client.url, Url() + "/tags/1.0/Common");

    // The whole working copy to the tag with the odd name, no revision, no --accept.
    ASSERT_TRUE(client.Switch(Url() + "/tags/2.0 beta & co@x", std::nullopt, SVNClient::kNoRevision, true, 3))
        << client.GetLastOutput();
    ASSERT_TRUE(client.GetInfo(revision, std::nullopt));
    // svn info reports the URL with the spaces percent-encoded.
    EXPECT_EQ(client.url, Url() + "/tags/2.0%20beta%20&%20co@x");
    EXPECT_EQ(ReadWholeFile(wc + "/Common/a.txt"), "v2\n");
}

TEST_F(SvnClientRepo, FailuresLeaveSvnsMessageForTheUser) {
    CTraceCapture trace;
    int revision = 9;
    client.workingFolder = temp.Path(); // not a working copy
    // A folder that is not a working copy makes GetInfo fail and reset the revision to 0, with
    // svn's error code kept in the last output.
    EXPECT_FALSE(client.GetInfo(revision, std::nullopt));
    EXPECT_EQ(revision, 0);
    EXPECT_NE(client.GetLastOutput().find("E155007"), std::string::npos) << client.GetLastOutput();
    EXPECT_TRUE(trace.Has("SVN info command failed"));
    EXPECT_TRUE(trace.Has("Command exit code: 1"));

    std::vector<SVNLogEntry> log;
    EXPECT_FALSE(client.GetFileLog(Url() + "/trunk/missing.rel", log, 1));
    EXPECT_TRUE(trace.Has("SVN log of file " + Url() + "/trunk/missing.rel failed"));

    // When the svn program cannot be started at all, the last output is a fixed message and not
    // svn's text.
    client.binFolder = temp / "no-such-folder";
    EXPECT_FALSE(client.GetInfo(revision, std::nullopt));
    EXPECT_EQ(client.GetLastOutput(), "Unable to run SVN client");
    EXPECT_TRUE(trace.Has("ERROR running RunRedirectedProcess !"));

    // The shell's command -v finds the real svn; parent_path takes its folder, which drops the
    // file name and the trailing newline with it.
    client.binFolder = std::filesystem::path(fixtures::RunProgram({"sh", "-c", "command -v svn"}).output).parent_path();
    // With the xml flag false the plain output is kept as it came, here just the version number on
    // one line.
    ASSERT_TRUE(client.RunCommand({"--version", "--quiet"}, false, true)) << client.GetLastOutput();
    EXPECT_TRUE(std::regex_match(client.GetLastOutput(), std::regex("\\d+\\.\\d+\\.\\d+\\n")));
}

TEST(SvnClient, CaptureTextsAndRefusalWhileNotInitialised) {
    SVNClient client;
    EXPECT_EQ(client.GetLastOutput(), "SVN client not initialised");
    CTraceCapture trace;
    std::vector<SVNTagEntry> tags(2);
    std::vector<SVNLogEntry> log(2);
    // Every call below must fail without touching its output arguments, which keep their sizes and
    // the value 77.
    int revision = 77;
    EXPECT_FALSE(client.GetTags(tags));
    EXPECT_FALSE(client.GetFileLog("x", log, 1));
    EXPECT_FALSE(client.GetRevisionLog(log, 1, "t"));
    EXPECT_FALSE(client.GetInfo(revision, "Common"));
    EXPECT_FALSE(client.Export("a", "b", -2, true));
    EXPECT_FALSE(client.Switch("a", "b", 1, true, 2));
    EXPECT_EQ(tags.size(), 2u);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(revision, 77);
    EXPECT_TRUE(trace.Has("SVNClient NOT initialised"));
    EXPECT_EQ(client.GetLastOutput(), "SVN client not initialised");

    // Initialize succeeds, after which the last output holds the text shown here.
    EXPECT_TRUE(client.Initialize());
    EXPECT_EQ(client.GetLastOutput(), "XML functions not available");
    EXPECT_TRUE(trace.Has("SVNClient initialised"));
}

// ParseServerHost returns true and writes the host only when the root has a scheme, "://", a host
// and a path; user info, port and IPv6 brackets are stripped, a file URL gives an empty host, and
// any other input leaves the host unchanged.
TEST(SvnClient, ServerHostOfARepositoryRoot) {
    struct Case {
        const char* root;
        const char* host; // nullptr: left as it was
    };
    const Case cases[] = {
        {"http://svn.example.com/repos/catalog", "svn.example.com"},
        {"https://user@svn.example.com:8443/r", "svn.example.com"},
        {"svn://[::1]:3690/r", "::1"},
        {"file:///srv/repo", ""},
        {"http://svn.example.com", nullptr},
        {"://svn.example.com/x", nullptr},
        {"no scheme", nullptr},
    };
    for (const auto& c : cases) {
        std::string host = "previous";
        bool found = SVNClient::ParseServerHost(c.root, host);
        EXPECT_EQ(found, c.host != nullptr) << c.root;
        EXPECT_EQ(host, c.host ? c.host : "previous") << c.root;
    }
}

// ---- exact command lines through the recording stand-in ----

namespace {

struct Record {
    std::vector<std::string> args;
    std::string input;
};

// A record is a header line with the argument count after a five-character prefix, then each
// argument and the stdin text as "<length> <bytes>" plus one separator; for example, reading "5 ab
// cd\n" from position 0 finds the space at 1, takes "ab cd" and moves pos to 1+1+5+1 = 8.
std::vector<Record> ParseRecords(const std::string& text) {
    std::vector<Record> records;
    std::size_t pos = 0;
    auto readCounted = [&](std::string& out) {
        auto space = text.find(' ', pos);
        std::size_t length = std::stoul(text.substr(pos, space - pos));
        out = text.substr(space + 1, length);
        pos = space + 1 + length + 1;
    };
    while (pos < text.size()) {
        auto nl = text.find('\n', pos);
        int argc = std::stoi(text.substr(pos + 5, nl - pos - 5));
        pos = nl + 1;
        Record r;
        for (int i = 0; i < argc; ++i) {
            std::string a;
            readCounted(a);
            r.args.push_back(a);
        }
        // Skips the six characters of "stdin " that come before the counted input.
        pos += 6; // "stdin "
        readCounted(r.input);
        records.push_back(r);
    }
    return records;
}

class SvnClientCommandLines : public ::testing::Test {
protected:
    // The svn in the private bin folder is a link to the recorder program; the environment tells
    // it where to append records, what to print and which code to exit with, and the default reply
    // is a minimal XML document, so the XML commands parse.
    void SetUp() override {
        std::filesystem::create_directories(temp / "bin");
        std::filesystem::create_symlink(SVN_RECORDER, temp / "bin/svn");
        setenv("SVN_RECORD_FILE", (temp / "record").c_str(), 1);
        Respond("<?xml version=\"1.0\"?><empty/>");
        ASSERT_TRUE(client.Initialize());
        client.binFolder = temp / "bin";
        client.repositoryRoot = "file:///r";
    }
    void TearDown() override {
        // The variables are removed so nothing carries over into later tests.
        unsetenv("SVN_RECORD_FILE");
        unsetenv("SVN_RECORDER_OUTPUT");
        unsetenv("SVN_RECORDER_EXIT");
    }
    static void Respond(const std::string& output, int exitCode = 0) {
        setenv("SVN_RECORDER_OUTPUT", output.c_str(), 1);
        setenv("SVN_RECORDER_EXIT", std::to_string(exitCode).c_str(), 1);
    }
    std::vector<Record> Records() { return ParseRecords(ReadWholeFile(temp / "record")); }
    Record Last() {
        auto r = Records();
        // An empty Record means no command was recorded, which the non-empty check in the loop
        // turns into a failure.
        return r.empty() ? Record{} : r.back();
    }

    fixtures::CTempFolder temp{"svn-recorder"};
    SVNClient client;
};

using Args = std::vector<std::string>;

} // namespace

// Every command ends with --non-interactive, followed by --xml for the XML queries; the cases show
// that -2 becomes "-r HEAD", -1 adds no -r, a path starting with "-" gets "./" in front, and
// targets containing "@" get a closing "@".
TEST_F(SvnClientCommandLines, EachOperationBuildsItsArguments) {
    std::vector<SVNLogEntry> log;
    std::vector<SVNTagEntry> tags;
    int revision = 0;
    const std::string x = "--non-interactive";
    struct Case {
        std::function<void()> run;
        Args args;
    };
    const Case cases[] = {
        {[&] { client.GetFileLog("file:///r/trunk/A B.rel", log, -1); }, {"log", "file:///r/trunk/A B.rel", x, "--xml"}},
        {[&] { client.GetFileLog("file:///r/trunk/a.rel", log, 1); },
         {"log", "file:///r/trunk/a.rel", "--limit", "1", x, "--xml"}},
        {[&] { client.GetRevisionLog(log, -1, "t"); }, {"log", x, "--xml"}},
        {[&] { client.GetRevisionLog(log, 12, "t"); }, {"log", "file:///r", "-r", "12", x, "--xml"}},
        {[&] { client.GetTags(tags); }, {"ls", "file:///r/tags", x, "--xml"}},
        {[&] { client.GetInfo(revision, "Common"); }, {"info", "Common", x, "--xml"}},
        {[&] { client.GetInfo(revision, std::nullopt); }, {"info", x, "--xml"}},
        {[&] { client.GetInfo(revision, "-r5"); }, {"info", "./-r5", x, "--xml"}},
        {[&] { client.Export("file:///r/trunk/a.rel", "/tmp/a b", -2, true); },
         {"export", "-r", "HEAD", "file:///r/trunk/a.rel", "/tmp/a b", x}},
        {[&] { client.Export("file:///r/trunk/a.rel", "/tmp/a", -1, true); },
         {"export", "file:///r/trunk/a.rel", "/tmp/a", x}},
        {[&] { client.Export("file:///r/tags/1.0/R.ver", "/tmp/r", 7, true); },
         {"export", "-r", "7", "file:///r/tags/1.0/R.ver", "/tmp/r", x}},
        {[&] { client.Switch("file:///r/tags/1.0/Common", "Common", 5, true, 2); },
         {"switch", "file:///r/tags/1.0/Common", "-r", "5", "--accept", "theirs-full", "Common", x}},
        {[&] { client.Switch("file:///r/tags/1.0", std::nullopt, -1, true, 0); },
         {"switch", "file:///r/tags/1.0", "--accept", "postpone", x}},
        {[&] { client.Switch("file:///r/tags/1.0", "P", -1, true, 1); },
         {"switch", "file:///r/tags/1.0", "--accept", "mine-full", "P", x}},
        {[&] { client.Switch("file:///r/tags/1@0", "a@b", 4, true, 3); },
         {"switch", "file:///r/tags/1@0@", "-r", "4", "a@b@", x}},
    };
    for (const auto& c : cases) {
        // Removing the record file before each case makes Last see only the command of this case.
        std::filesystem::remove(temp / "record");
        c.run();
        Record r = Last();
        ASSERT_FALSE(r.args.empty());
        EXPECT_EQ(r.args, c.args);
        EXPECT_EQ(r.input, "");
    }
}

TEST_F(SvnClientCommandLines, PasswordGoesToStandardInputOnly) {
    const std::string secret = "pa ss|wo\"rd --x";
    client.userName = "alice smith";
    client.password = secret;
    CTraceCapture trace;
    int revision = 0;
    client.GetInfo(revision, "Common");
    Record r = Last();
    // The user name is passed as an argument, and the password only through --password-from-stdin,
    // together with --no-auth-cache.
    EXPECT_EQ(r.args, (Args{"info", "Common", "--non-interactive", "--xml", "--username", "alice smith",
                            "--password-from-stdin", "--no-auth-cache"}));
    // The password is written to standard input followed by a newline.
    EXPECT_EQ(r.input, secret + "\n");
    for (const auto& a : r.args)
        EXPECT_EQ(a.find("pa ss"), std::string::npos);
    EXPECT_EQ(trace.Text().find("pa ss"), std::string::npos);
    // The trace shows the user name in quotes next to the stdin option, and the password never
    // appears in it.
    EXPECT_NE(trace.Text().find("--username \"alice smith\" --password-from-stdin"), std::string::npos) << trace.Text();

    // A user name alone: no password option, nothing on standard input.
    client.password.clear();
    client.Export("file:///r/a", "/tmp/a", -1, true);
    r = Last();
    // With no password, neither the stdin option nor the cache option is added, and nothing is
    // written to standard input.
    EXPECT_EQ(r.args, (Args{"export", "file:///r/a", "/tmp/a", "--non-interactive", "--username", "alice smith"}));
    EXPECT_EQ(r.input, "");
}

TEST_F(SvnClientCommandLines, OutputThatIsNoXmlOrAFailedRun) {
    CTraceCapture trace;
    int revision = 0;
    Respond("");
    // An empty reply to an XML command fails with a parse error, and the last output is that empty
    // text.
    EXPECT_FALSE(client.GetInfo(revision, std::nullopt));
    EXPECT_TRUE(trace.Has("Failed to parse XML"));
    EXPECT_EQ(client.GetLastOutput(), "");

    Respond("svn: E170013: Unable to connect\n", 1);
    // A non-zero exit fails the call and leaves svn's message as the last output.
    EXPECT_FALSE(client.GetInfo(revision, std::nullopt));
    EXPECT_EQ(client.GetLastOutput(), "svn: E170013: Unable to connect\n");

    // Without xml, exit 0 is success and the document keeps the last XML.
    Respond("<?xml version=\"1.0\"?><info><entry revision=\"4\"/></info>");
    ASSERT_TRUE(client.GetInfo(revision, std::nullopt));
    Respond("plain text\n");
    EXPECT_TRUE(client.RunCommand({"status"}, false, true));
    // A command run without xml does not replace the parsed document, which still holds the
    // earlier info reply.
    EXPECT_STREQ(client.Document()->first_child().name(), "info");
    EXPECT_EQ(client.GetLastOutput(), "plain text\n");
}

TEST_F(SvnClientCommandLines, RecordsFromUnusualXml) {
    CTraceCapture trace;
    std::vector<SVNLogEntry> log;
    // Revision "12abc" is read as 12 and an empty revision as 0; the entry without msg is dropped,
    // while an empty msg element still counts; a date with no day before "T" becomes "***".
    Respond("<?xml version=\"1.0\"?><log>"
            "<logentry revision=\"12abc\"><date>2011-03-04T10:20:30.000000Z</date><msg>one</msg></logentry>"
            "<logentry revision=\"11\"><date>2011-03-03T00:00:00Z</date></logentry>"
            "<logentry revision=\"\"><date>nodate</date><msg>three</msg></logentry>"
            "<logentry revision=\"9\"><date>T10:00</date><msg/></logentry>"
            "</log>");
    ASSERT_TRUE(client.GetFileLog("file:///r/trunk/a.rel", log, -1));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].revision, 12);
    EXPECT_EQ(log[0].date, "2011-03-04");
    EXPECT_EQ(log[0].message, "one");
    EXPECT_EQ(log[1].revision, 0);
    EXPECT_EQ(log[1].date, "***");
    EXPECT_EQ(log[2].date, "***");
    EXPECT_EQ(log[2].message, "");
    EXPECT_TRUE(trace.Has("No date or msg"));
    EXPECT_TRUE(trace.Has("Added log: (12) one (2011-03-04)"));

    std::vector<SVNTagEntry> tags;
    // Entry "a" has no date and the third entry has no name, so only "b" is kept, and its URL is
    // built from repositoryRoot plus "/tags/".
    Respond("<?xml version=\"1.0\"?><lists><list>"
            "<entry><name>a</name><commit revision=\"3\"><author>x</author></commit></entry>"
            "<entry><name>b</name><commit revision=\"4\"><date>2012-01-02T03:04:05Z</date></commit></entry>"
            "<entry><commit revision=\"5\"><date>2012-01-02T03:04:05Z</date></commit></entry>"
            "</list></lists>");
    ASSERT_TRUE(client.GetTags(tags));
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].name, "b");
    EXPECT_EQ(tags[0].revision, 4);
    EXPECT_EQ(tags[0].date, "2012-01-02");
    EXPECT_EQ(tags[0].url, "file:///r/tags/b");

    int revision = 0;
    client.serverHost = "previous";
    client.url = "old url";
    // The new root has no path, so ParseServerHost leaves serverHost as "previous", while
    // repositoryRoot and url are still updated.
    Respond("<?xml version=\"1.0\"?><info><entry revision=\"21\"><url>http://h/x</url>"
            "<repository><root>http://svn.example.com</root></repository></entry></info>");
    ASSERT_TRUE(client.GetInfo(revision, std::nullopt));
    EXPECT_EQ(revision, 21);
    EXPECT_EQ(client.url, "http://h/x");
    EXPECT_EQ(client.repositoryRoot, "http://svn.example.com");
    EXPECT_EQ(client.serverHost, "previous");

    // An entry without a url element keeps the previous url and only traces that it is missing.
    Respond("<?xml version=\"1.0\"?><info><entry revision=\"22\"></entry></info>");
    ASSERT_TRUE(client.GetInfo(revision, std::nullopt));
    EXPECT_EQ(revision, 22);
    EXPECT_EQ(client.url, "http://h/x");
    EXPECT_TRUE(trace.Has("No /info/entry/url"));

    // With no entry element, the call still succeeds and the revision is set to 0.
    Respond("<?xml version=\"1.0\"?><info/>");
    ASSERT_TRUE(client.GetInfo(revision, std::nullopt));
    EXPECT_EQ(revision, 0);
    EXPECT_TRUE(trace.Has("No /info/entry"));
}

TEST_F(SvnClientCommandLines, CommandWithoutWaitingIsLeftToTheCaller) {
    CTraceCapture trace;
    Respond("done\n", 3);
    // With waiting deferred, Export returns true even though the child exits with 3; the caller's
    // later WaitForExit returns that code and makes the output available.
    ASSERT_TRUE(client.Export("file:///r/a", "/tmp/a", -1, false));
    EXPECT_TRUE(trace.Has("Waiting of command deferred"));
    EXPECT_EQ(client.WaitForExit(false), 3u);
    EXPECT_EQ(client.GetLastOutput(), "done\n");
}
