// lexmake: the core operations, and the same table of manual pairs run through
// the core in memory and through the real program as a process (exit status and
// the exact bytes of its standard output).

#include "lexmake/lexmake.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace lexmake;

namespace {

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class CTempFolder {
  public:
    CTempFolder() {
        std::string pattern = (fs::temp_directory_path() / "lexmake-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~CTempFolder() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

  private:
    fs::path m_path;
};

struct SRun {
    int exitCode = -1000;
    std::string out;
    std::string err;
};

enum class EStdout { File, Closed, Full };

// Runs the real program with its standard output in a file (or closed, or on
// /dev/full) and returns the exit code and both outputs.
SRun RunProgram(const std::vector<std::string>& args, const fs::path& folder, EStdout mode = EStdout::File) {
    const fs::path outFile = folder / "stdout";
    const fs::path errFile = folder / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (mode == EStdout::File)
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    else if (mode == EStdout::Full)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
    else
        posix_spawn_file_actions_addclose(&actions, 1);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<std::string> all{LEXMAKE_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    SRun run;
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, LEXMAKE_EXE, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return run;
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    run.out = ReadBytes(outFile);
    run.err = ReadBytes(errFile);
    return run;
}

// The exit status as a shell sees it: -1 arrives as 255.
int ShellStatus(int status) {
    return status & 0xFF;
}

// ---- the table of manual pairs ----------------------------------------------

struct SCase {
    const char* name;
    std::optional<std::string> english; // nullopt: the file does not exist
    std::optional<std::string> translated;
    std::string expected;
    int status;
};

// Names the case in test output in place of its bytes.
void PrintTo(const SCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kWriteError = "Write error : Dic file \\n\\n\n";
const std::string kOpenError = "Open error : English Man file \\n\\n\n";

const std::vector<SCase>& Cases() {
    // One field a line: English file, translated file, expected output, status.
    // clang-format off
    static const std::vector<SCase> cases = {
        {"GroupAndItemKeys",
         // Group 3 item 2 is key 3 * 65536 + 2: the English file holds that key as a
         // plain item number of group 0, and the same item number under group 4.
         "\"Flat key\" 196610\n>3,MENU,\"Main menu\"\n>4,MENU,\"Other menu\"\n\"Wrong item\" 2\n",
         ">0,HEAD,\"Header\"\n>3,MENU,\"Menu principale\"\n\"Apri file\",2\n>4,MENU,\"Altro\"\n",
         "<Main menu\n>Menu principale\n<Flat key\n>Apri file\n<Other menu\n>Altro\n", kExitOk},
        {"ItemsAfterFirstGroupLineUseGroupZero",
         "\"Zero item\" 1\n>7,X,\"Seven\"\n\"Seven item\" 1\n",
         ">7,X,\"Sette\"\n\"Elemento zero\",1\n>7,X,\"Sette\"\n\"Elemento sette\",1\n",
         "<Zero item\n>Elemento zero\n<Seven\n>Sette\n<Seven item\n>Elemento sette\n", kExitOk},
        {"BlanksCollapsedAndEndsTrimmed",
         ">1,X,\"  Too   many \t blanks  \"\n",
         ">0,H,\"\"\n>1,X,\" \tTroppi    spazi\t \"\n",
         "<Too many \\t blanks\n>Troppi spazi\n", kExitOk},
        {"TabWrittenAsBackslashT",
         ">1,X,\"Col1\tCol2\"\n",
         ">0,H,\"\"\n>1,X,\"Col1\t\tCol2\"\n",
         "<Col1\\tCol2\n>Col1\\t\\tCol2\n", kExitOk},
        {"Latin1BecomesUtf8",
         ">1,X,\"Caff\xE8\"\n",
         ">0,H,\"\"\n>1,X,\"\xE0\xE8\xF1\xFF\xA0\xB0\"\n",
         "<Caff\xC3\xA8\n>\xC3\xA0\xC3\xA8\xC3\xB1\xC3\xBF\xC2\xA0\xC2\xB0\n", kExitOk},
        {"WindowsPunctuationIsNotControlCharacters",
         // 0x80..0x9F are the euro sign, quotes and dashes of Windows-1252; the five
         // bytes it leaves unassigned (0x81 here) keep their C1 control.
         ">1,X,\"It\x92s \x93ok\x94 \x96 5\x80\"\n",
         ">0,H,\"\"\n>1,X,\"\x84Va\x93 \x85\x81\"\n",
         "<It\xE2\x80\x99s \xE2\x80\x9Cok\xE2\x80\x9D \xE2\x80\x93 5\xE2\x82\xAC\n"
         ">\xE2\x80\x9EVa\xE2\x80\x9C \xE2\x80\xA6\xC2\x81\n", kExitOk},
        {"Utf8ManualsAreNotEncodedTwice",
         // The English file starts with a byte order mark, which is no part of its
         // first line; the translated one has none.
         "\xEF\xBB\xBF>1,X,\"Caff\xC3\xA8 \xE2\x80\x99\"\n",
         ">0,H,\"\"\n>1,X,\"Caf\xC3\xA9  \xE2\x82\xAC\"\n",
         "<Caff\xC3\xA8 \xE2\x80\x99\n>Caf\xC3\xA9 \xE2\x82\xAC\n", kExitOk},
        {"EncodingIsDecidedPerFile",
         // The English file is UTF-8; the translated one would pass as UTF-8 up to its
         // last line, so the whole of it is read as Windows-1252.
         ">1,X,\"Caff\xC3\xA8\"\n>2,X,\"Two\"\n",
         ">0,H,\"\"\n>1,X,\"\xC3\xA8\"\n>2,X,\"Due\xE8\"\n",
         "<Caff\xC3\xA8\n>\xC3\x83\xC2\xA8\n<Two\n>Due\xC3\xA8\n", kExitOk},
        {"MissingKeyKeepsEarlierPairs",
         ">1,X,\"One\"\n\"One item\" 1\n",
         ">0,H,\"\"\n>1,X,\"Uno\"\n\"Elemento\",1\n>2,X,\"Due\"\n>1,X,\"Uno\"\n",
         "<One\n>Uno\n<One item\n>Elemento\n" + kWriteError, kExitFileError},
        {"TranslatedWithoutGroupLine",
         ">1,X,\"One\"\n",
         "\"Uno\",1\n; notes only\n",
         "", kExitOk},
        {"TranslatedWithHeaderOnly", ">1,X,\"One\"\n", "; notes\n>0,H,\"Header\"\n", "", kExitOk},
        {"EmptyEnglishMap", "", ">0,H,\"\"\n>1,X,\"Uno\"\n", kWriteError, kExitFileError},
        {"EnglishFileMissing", std::nullopt, ">0,H,\"\"\n", kOpenError, kExitFileError},
        {"TranslatedFileMissing", ">1,X,\"One\"\n", std::nullopt, kWriteError, kExitFileError},
        {"CrLfLinesAndLastLineWithoutEnd",
         ">1,X,\"One\"\r\n\"Item\" 5\r\n>2,X,\"Two\"",
         ">0,H,\"\"\r\n>1,X,\"Uno\"\r\n\"Voce\",5\r\n>2,X,\"Due\"",
         "<One\n>Uno\n<Item\n>Voce\n<Two\n>Due\n", kExitOk},
        {"LaterEnglishKeyReplacesEarlier",
         ">1,X,\"First\"\n>1,X,\"Second\"\n",
         ">0,H,\"\"\n>1,X,\"Secondo\"\n",
         "<Second\n>Secondo\n", kExitOk},
        {"OtherLinesIgnored",
         "; note\n\n >5,X,\"indented\"\nplain text\n>1,X,\"One\"\n",
         ">0,H,\"\"\n\n  \"indented\",1\n>1,X,\"Uno\"\n",
         "<One\n>Uno\n", kExitOk},
        {"DelimitersPerFile",
         // English numbers split at ">", blank and comma; translated item numbers
         // only at comma (leading blanks of a number are allowed).
         "> 2 ,X,\"Two\"\n\"Item\">7\n",
         ">0,H,\"\"\n>2,X,\"Due\"\n\"Voce\", 7\n",
         "<Two\n>Due\n<Item\n>Voce\n", kExitOk},
        {"EmptyTextStillPrintsItsMarker",
         ">1,X,\"\"\n",
         ">0,H,\"\"\n>1,X,\"   \"\n",
         "<\n>\n", kExitOk},
    };
    // clang-format on
    return cases;
}

class CManualPairs : public ::testing::TestWithParam<SCase> {
  protected:
    // Writes the case's files and returns their paths (a missing file keeps its path).
    std::pair<std::string, std::string> WriteCase(const SCase& c) {
        const fs::path english = m_folder.Path() / "english.man";
        const fs::path translated = m_folder.Path() / "translated.man";
        if (c.english)
            WriteBytes(english, *c.english);
        if (c.translated)
            WriteBytes(translated, *c.translated);
        return {english.string(), translated.string()};
    }
    CTempFolder m_folder;
};

TEST_P(CManualPairs, CoreInMemory) {
    const SCase& c = GetParam();
    const auto [english, translated] = WriteCase(c);
    const char* argv[] = {"lexmake", english.c_str(), translated.c_str()};
    CDicOutput out;
    EXPECT_EQ(RunLexmake(3, argv, out), c.status);
    EXPECT_EQ(out.Text(), c.expected);
}

TEST_P(CManualPairs, ProgramAsProcess) {
    const SCase& c = GetParam();
    const auto [english, translated] = WriteCase(c);
    const SRun run = RunProgram({english, translated}, m_folder.Path());
    EXPECT_EQ(run.exitCode, ShellStatus(c.status));
    EXPECT_EQ(run.out, c.expected);
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Table, CManualPairs, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<SCase>& param) {
                             return std::string(param.param.name);
                         });

// ---- the program's command line and output ------------------------------------

TEST(LexmakeProgram, MissingArgumentsCountAsUnopenableFiles) {
    CTempFolder folder;
    const fs::path english = folder.Path() / "en.man";
    WriteBytes(english, ">1,X,\"One\"\n");

    SRun none = RunProgram({}, folder.Path());
    EXPECT_EQ(none.exitCode, 255);
    EXPECT_EQ(none.out, kOpenError);

    SRun one = RunProgram({english.string()}, folder.Path());
    EXPECT_EQ(one.exitCode, 255);
    EXPECT_EQ(one.out, kWriteError);
}

TEST(LexmakeProgram, FolderIsNotAManualFile) {
    CTempFolder folder;
    const fs::path english = folder.Path() / "en.man";
    WriteBytes(english, ">1,X,\"One\"\n");

    EXPECT_EQ(RunProgram({folder.Path().string(), english.string()}, folder.Path()).out, kOpenError);
    EXPECT_EQ(RunProgram({english.string(), folder.Path().string()}, folder.Path()).out, kWriteError);
}

TEST(LexmakeProgram, LongLineWrittenWholeAndLargeOutputKeepsOrder) {
    // 700 letters e grave are 1400 bytes of UTF-8, past the 1000-byte line buffer the
    // dictionary format grew up with; the entry must come out whole. Enough pairs
    // follow to need several output blocks, and a missing key at the end must leave
    // all of them in front of the error line.
    CTempFolder folder;
    const std::string longText(700, '\xE8');
    std::string english = ">1,X,\"" + longText + "\"\n";
    std::string translated = ">0,H,\"\"\n>1,X,\"" + longText + "x\"\n";
    std::string expected = "<" + std::string(1400, ' ') + "\n";
    for (std::size_t i = 0; i < 700; ++i) {
        expected[1 + 2 * i] = '\xC3';
        expected[2 + 2 * i] = '\xA8';
    }
    expected += ">" + expected.substr(1, 1400) + "x\n";
    for (int item = 1; item <= 60000; ++item) {
        english += "\"English text number " + std::to_string(item) + "\" " + std::to_string(item) + "\n";
        translated += "\"Testo numero " + std::to_string(item) + "\"," + std::to_string(item) + "\n";
        expected +=
            "<English text number " + std::to_string(item) + "\n>Testo numero " + std::to_string(item) + "\n";
    }
    translated += "\"Senza chiave\",60001\n";
    expected += kWriteError;
    WriteBytes(folder.Path() / "en.man", english);
    WriteBytes(folder.Path() / "it.man", translated);
    ASSERT_GT(expected.size(), std::size_t{2} << 20);

    const SRun run =
        RunProgram({(folder.Path() / "en.man").string(), (folder.Path() / "it.man").string()}, folder.Path());
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_TRUE(run.out == expected) << "output of " << run.out.size() << " bytes differs";
}

TEST(LexmakeProgram, Utf8CharacterAcrossReadBlocksKeepsTheFileUtf8) {
    // The file is judged in blocks of 1 MiB; a character whose first byte ends one
    // block must not make a valid UTF-8 file look like Windows-1252.
    CTempFolder folder;
    const std::size_t block = std::size_t{1} << 20;
    const std::string entry = ">1,X,\"Caff\xC3\xA8\"\n";
    const std::size_t lead = entry.find('\xC3');
    std::string english = "; " + std::string(block - 1 - lead - 3, 'x') + "\n";
    ASSERT_EQ(english.size() + lead, block - 1);
    english += entry;
    WriteBytes(folder.Path() / "en.man", english);
    WriteBytes(folder.Path() / "it.man", ">0,H,\"\"\n>1,X,\"Caff\xC3\xA8\"\n");
    const SRun run =
        RunProgram({(folder.Path() / "en.man").string(), (folder.Path() / "it.man").string()}, folder.Path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "<Caff\xC3\xA8\n>Caff\xC3\xA8\n");
}

TEST(LexmakeCore, ManualFromAPipeIsJudgedWhole) {
    // A pipe cannot be read twice; it is read whole, then judged and cut into lines.
    for (const auto& [bytes, encoding] :
         {std::pair<std::string, EManEncoding>{"\xEF\xBB\xBF>1,X,\"\xC3\xA8\"\nlast", EManEncoding::Utf8},
          {">1,X,\"\xE8\"\nlast", EManEncoding::Windows1252}}) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::thread writer([&, fd = fds[1]] {
            [[maybe_unused]] ssize_t n = ::write(fd, bytes.data(), bytes.size());
            ::close(fd);
        });
        CLineReader reader;
        ASSERT_TRUE(reader.Open("/proc/self/fd/" + std::to_string(fds[0])));
        writer.join();
        ::close(fds[0]);
        EXPECT_EQ(reader.Encoding(), encoding);
        std::string_view line;
        ASSERT_TRUE(reader.NextLine(line));
        EXPECT_EQ(line, encoding == EManEncoding::Utf8 ? ">1,X,\"\xC3\xA8\"" : ">1,X,\"\xE8\"");
        ASSERT_TRUE(reader.NextLine(line));
        EXPECT_EQ(line, "last");
        EXPECT_FALSE(reader.NextLine(line));
    }
}

TEST(LexmakeProgram, UnusableStandardOutputEndsWithStatusOne) {
    CTempFolder folder;
    const std::string english = (folder.Path() / "en.man").string();
    const std::string translated = (folder.Path() / "it.man").string();
    WriteBytes(english, ">1,X,\"One\"\n");
    WriteBytes(translated, ">0,H,\"\"\n>1,X,\"Uno\"\n");

    const SRun closed = RunProgram({english, translated}, folder.Path(), EStdout::Closed);
    EXPECT_EQ(closed.exitCode, 1);
    EXPECT_NE(closed.err.find("Fatal Error"), std::string::npos) << closed.err;

    // A full disk must not pass for a written dictionary.
    const SRun full = RunProgram({english, translated}, folder.Path(), EStdout::Full);
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_NE(full.err.find("No space left"), std::string::npos) << full.err;
}

TEST(LexmakeProgram, DemoManualsGiveTheGoldenDictionary) {
    // To regenerate after a deliberate change, run
    //   lexmake scripts/demo-data/lexmake/Manual_EN.txt scripts/demo-data/lexmake/Manual_IT.txt
    //       > tests/lexmake/fixtures/demo-IT.dic
    // and read the difference before committing it.
    CTempFolder folder;
    const SRun run = RunProgram({DEMO_DATA "/Manual_EN.txt", DEMO_DATA "/Manual_IT.txt"}, folder.Path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, ReadBytes(FIXTURES "/demo-IT.dic"));
}

// ---- the operations on their own ----------------------------------------------

TEST(LexmakeCore, CollapseBlanks) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},         {" ", " "},           {"  ", " "},          {"a  b   c", "a b c"},
        {"  a  ", " a "}, {"a\t\tb", "a\t\tb"}, {"a \t b", "a \t b"},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(CollapseBlanks(in), want) << '"' << in << '"';
}

TEST(LexmakeCore, EntryTextMatchesItsDefinitionOnRandomTexts) {
    // The entry text is defined as: blanks collapsed, white space trimmed, each byte
    // turned into the UTF-8 form of its Windows-1252 character (or, for a UTF-8
    // file, kept). Random texts over the characters that matter exercise the
    // word-at-a-time path and every place a run may fall.
    auto collapsedAndTrimmed = [](const std::string& part) {
        const char* space = " \t\n\v\f\r";
        const std::size_t first = part.find_first_not_of(space);
        if (first == std::string::npos)
            return std::string();
        return CollapseBlanks(part.substr(first, part.find_last_not_of(space) - first + 1));
    };
    const char alphabet[] = {' ',    ' ',    ' ',  'a',    'b',    '\t',  '\xE8',
                             '\xA0', '\xFF', '\r', '\x80', '\x92', '\x81'};
    std::mt19937 random(20240601);
    for (int round = 0; round < 5000; ++round) {
        std::string part(random() % 48, ' ');
        for (char& c : part)
            c = alphabet[random() % sizeof alphabet];
        const std::string kept = collapsedAndTrimmed(part);
        std::string decoded;
        support::AppendWindows1252(decoded, kept);
        ASSERT_EQ(MakeEntryText(part), decoded) << "round " << round;
        ASSERT_EQ(MakeEntryText(part, EManEncoding::Utf8), kept) << "round " << round;
    }
    EXPECT_EQ(MakeEntryText("plain ASCII text without doubled blanks"),
              "plain ASCII text without doubled blanks");
}

TEST(LexmakeCore, PrintDicLine) {
    const std::pair<std::string, std::string> cases[] = {
        {" \t<text \t", "<text\n"},
        {" \t \t", ""},
        {"", ""},
        {"a\tb\nc", "a\\tb\\nc\n"},
        {"\nx\n", "\\nx\\n\n"}, // a line feed at an end is not white space to remove
        {std::string(kOpenErrorText), kOpenError},
    };
    for (const auto& [in, want] : cases) {
        CDicOutput out;
        PrintDicLine(out, in);
        EXPECT_EQ(out.Text(), want) << '"' << in << '"';
    }
}

TEST(LexmakeCore, ReadNumber) {
    const std::pair<std::string, std::int32_t> cases[] = {
        {"", 0},
        {"x", 0},
        {"12", 12},
        {"  -7", -7},
        {"+3x", 3},
        {"4 5", 4},
        {" \t9", 9},
        {"- 1", 0},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(ReadNumber(in), want) << '"' << in << '"';
}

TEST(LexmakeCore, ManMapReplacesAndGrows) {
    CManMap map;
    std::string_view text;
    EXPECT_FALSE(map.Find(0, text));
    for (std::uint32_t key = 0; key < 5000; ++key)
        map.Set(key * 65536u, "t" + std::to_string(key));
    map.Set(0, "replaced");
    EXPECT_EQ(map.Size(), 5000u);
    ASSERT_TRUE(map.Find(0, text));
    EXPECT_EQ(text, "replaced");
    ASSERT_TRUE(map.Find(4999u * 65536u, text));
    EXPECT_EQ(text, "t4999");
    EXPECT_FALSE(map.Find(1, text));
}

} // namespace
