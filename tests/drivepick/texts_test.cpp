/*
 * Checks the text tables that DrivePick shows: messages, step, application and series names, and
 * language codes. The Lines helper splits a text at its "\n\r" line ends, and Trimmed strips
 * trailing spaces, so tests can check both the padded width of each line and the words on it.
 * Widths are measured with CharacterCount rather than string size. A final test writes every text
 * of every language into one table and compares it line by line with a golden file, which it
 * rewrites first when DRIVEPICK_WRITE_GOLDEN is set.
 */
#include "drivepick/drivepick_texts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include <string>
#include <vector>

using namespace drivepick;

namespace {

// Splits a laid-out text at its "\n\r" line ends; fails when a line lacks one.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    // A text ending exactly in "\n\r" stops with pos equal to its size, so "a\n\r\n\r" gives "a"
    // and "", and an empty text gives no lines.
    while (pos < text.size()) {
        const auto end = text.find("\n\r", pos);
        EXPECT_NE(end, std::string::npos) << "missing line end in \"" << text << "\"";
        // After a missing line end is reported, the trailing fragment is dropped rather than
        // returned as a line.
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

std::string Trimmed(std::string s)
{
    // Only trailing spaces go; leading spaces and other whitespace stay, so a line's start is
    // still compared as laid out.
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

} // namespace

TEST(Texts, CountCharactersNotBytes)
{
    EXPECT_EQ(CharacterCount("Bestätigung"), 11u);
    EXPECT_EQ(CharacterCount("écrit série"), 11u);
    // 37 spaces bring the 11 counted characters to the 48-wide first line, so padding is measured
    // in characters.
    EXPECT_EQ(FixedWidthText({"Bestätigung"}, {48}), "Bestätigung" + std::string(37, ' ') + "\n\r");
}

// Every message line has its width: 48, 51 (German 55, English message 4 54),
// 40; an empty line stays empty and the line after it unpadded; message 11 is
// one line of 22. No text may be longer than its width either.
TEST(Texts, MessagesFollowTheFixedWidthLayout)
{
    for (int l = 0; l < kLanguageCount; ++l) {
        for (int m = 0; m < kMessageCount; ++m) {
            const auto lines = Lines(MessageText(l, m));
            ASSERT_FALSE(lines.empty());
            for (std::size_t i = 0; i < lines.size(); ++i) {
                std::size_t width = 0;
                // A line after an empty line, like the terminal line of message 2, is written
                // unpadded, so it is checked with width 0.
                const bool afterEmpty = i > 0 && lines[i - 1].empty();
                // The unknown-series message is checked first, so all of its lines use width 22
                // whatever their position.
                if (m == kMsgUnknownSeries)
                    width = 22;
                else if (lines[i].empty() || afterEmpty)
                    width = 0;
                else if (i == 0)
                    width = 48;
                else if (i == 1)
                    width = l == 3 ? 55 : (l == 0 && m == 4) ? 54 : 51;
                else if (i == 2)
                    width = 40;
                const std::string text = Trimmed(lines[i]);
                // With width 0 the bound is the text's own count and always passes; only padded
                // lines are limited.
                EXPECT_LE(CharacterCount(text), width == 0 ? CharacterCount(text) : width)
                    << "language " << l << " message " << m << " line " << i;
                // Padded lines must be exactly their width including trailing spaces; unpadded
                // lines must equal their trimmed form, so they carry no trailing spaces.
                if (width > 0)
                    EXPECT_EQ(CharacterCount(lines[i]), width)
                        << "language " << l << " message " << m << " line " << i;
                else
                    EXPECT_EQ(lines[i], text) << "language " << l << " message " << m << " line " << i;
            }
        }
    }
}

TEST(Texts, KeepTheirOddities)
{
    // French message 1 carries the terminal line, French message 3 does not.
    const auto fr1 = Lines(MessageText(2, 1));
    // Five lines: three text lines, the empty separator and the terminal line.
    ASSERT_EQ(fr1.size(), 5u);
    EXPECT_EQ(fr1[3], "");
    EXPECT_EQ(fr1[4], "Terminal activer doit etre 0");
    // French message 3 ends after its three text lines, with no separator or terminal line.
    EXPECT_EQ(Lines(MessageText(2, 3)).size(), 3u);
    EXPECT_EQ(Lines(MessageText(1, 2))[4], "Morsetto enbale deve essere 0");
    EXPECT_EQ(Lines(MessageText(1, 3))[4], "Morsetto enable deve essere 0");
    EXPECT_EQ(Trimmed(Lines(MessageText(1, 12))[1]), "La series selezionata not disponibile");
    EXPECT_EQ(Trimmed(Lines(MessageText(4, 6))[0]), "Quieres tú seleccionar aplicación? (1 or 2) ?");
    EXPECT_EQ(Trimmed(Lines(MessageText(3, 11))[0]), "Un wissen Sie");
    EXPECT_EQ(Trimmed(Lines(StepName(0, kStepEnd))[0]), "End");
    EXPECT_EQ(Trimmed(Lines(StepName(3, kStepEnd))[0]), "End");
    EXPECT_EQ(Trimmed(Lines(StepName(3, kStepLoadDefault))[0]), "Orginal Daten Laden");
}

TEST(Texts, ExactLayoutOfSomeWholeMessages)
{
    // 34 characters plus 14 spaces make 48; the second line's 24 plus 30 make the 54 of English
    // message 4.
    EXPECT_EQ(MessageText(0, 4), "Selected series already configured" + std::string(14, ' ') + "\n\r" +
                                     "Do you want to proceed ?" + std::string(30, ' ') + "\n\r");
    // "Unknown" is 7 characters, plus 15 spaces, for the single 22-wide line.
    EXPECT_EQ(MessageText(0, 11), "Unknown" + std::string(15, ' ') + "\n\r");
    // Widths traced: 36 + 12 = 48, 47 + 4 = 51, 24 + 16 = 40, then an empty line and the unpadded
    // terminal line.
    EXPECT_EQ(MessageText(0, 2), "Selected series AC4. If you proceed," + std::string(12, ' ') + "\n\r" +
                                     "all parameters will be set to the default value" + std::string(4, ' ') +
                                     "\n\r" + "Do you want to proceed ?" + std::string(16, ' ') + "\n\r" + "\n\r" +
                                     "Terminal enable must be 0\n\r");
}

TEST(Texts, StepAndApplicationNamesHaveOneLineOfTheirWidth)
{
    for (int l = 0; l < kLanguageCount; ++l) {
        for (int s = 0; s < kStepCount; ++s) {
            const auto lines = Lines(StepName(l, s));
            // Step names are one 48-character line each, application names one 15-character line.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(CharacterCount(lines[0]), 48u) << l << "/" << s;
        }
        for (int a = 0; a < kApplicationCount; ++a) {
            const auto lines = Lines(ApplicationName(l, a));
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(CharacterCount(lines[0]), 15u) << l << "/" << a;
        }
    }
    EXPECT_EQ(Trimmed(Lines(ApplicationName(4, 2))[0]), "Aplicación 2");
    EXPECT_EQ(Trimmed(Lines(StepName(2, kStepWriteSeries))[0]), "écrit série");
}

TEST(Texts, SeriesNamesArePaddedTo21WithoutLineBreak)
{
    const struct {
        int code;
        const char* name;
    } named[] = {{1, "RX40 Asy"},    {4, "LF40 BR4"},     {10, "FanPro Syn"},  {13, "LF60 S AC4"},
                 {22, "MVK Sys Asy"}, {23, "MVK Sys Syn"}, {25, "PX40 Syn"}};
    for (const auto& n : named) {
        const auto name = SeriesName(n.code);
        ASSERT_TRUE(name.has_value()) << n.code;
        // Padding uses the byte size of the name, which matches its character count because these
        // names are ASCII.
        EXPECT_EQ(*name, n.name + std::string(21 - std::string(n.name).size(), ' '));
    }
    // Codes without a name, including 0 and the out-of-range 1000, give nullopt rather than the
    // unknown text.
    for (int code : {0, 5, 6, 15, 17, 19, 26, 1000})
        EXPECT_FALSE(SeriesName(code).has_value()) << code;
    // The unknown series text is 6 characters plus 15 spaces, the same width of 21.
    EXPECT_EQ(UnknownSeriesText(), "UnKnow" + std::string(15, ' '));
}

TEST(Texts, LanguageCodesAreExactAndCaseSensitive)
{
    EXPECT_EQ(LanguageFromCode("GB"), 0);
    EXPECT_EQ(LanguageFromCode("IT"), 1);
    EXPECT_EQ(LanguageFromCode("FR"), 2);
    EXPECT_EQ(LanguageFromCode("DE"), 3);
    EXPECT_EQ(LanguageFromCode("ES"), 4);
    // Lowercase "it" is not matched and falls back to language 0, like the unknown "XX".
    EXPECT_EQ(LanguageFromCode("it"), 0);
    EXPECT_EQ(LanguageFromCode("XX"), 0);
    EXPECT_EQ(LanguageEntry(3), "German");
}

// Every text of the five languages, line ends written as \n and \r, compared
// with tests/drivepick/golden/texts.txt. After a deliberate change of a
// table, regenerate it with
//   DRIVEPICK_WRITE_GOLDEN=1 build/dev/bin/drivepick_tests --gtest_filter='Texts.*'
// and read the difference before committing it.
TEST(Texts, EveryTextOfEveryLanguageMatchesTheGoldenTable)
{
    auto escaped = [](const std::string& text) {
        std::string out;
        // Writing line ends as visible escapes keeps each text on one table line, so line-by-line
        // comparison lines up.
        for (char c : text)
            out += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
        return out;
    };
    std::string table;
    for (int language = 0; language < kLanguageCount; ++language) {
        const std::string code(LanguageCode(language));
        for (int m = 0; m < kMessageCount; ++m)
            table +=
                code + " message " + std::to_string(m) + " \"" + escaped(MessageText(language, m)) + "\"\n";
        for (int s = 0; s < kStepCount; ++s)
            table += code + " step " + std::to_string(s) + " \"" + escaped(StepName(language, s)) + "\"\n";
        for (int a = 0; a < kApplicationCount; ++a)
            table += code + " application " + std::to_string(a) + " \"" +
                     escaped(ApplicationName(language, a)) + "\"\n";
    }
    // Codes 0 to 26 are scanned and only named ones enter the table, so the gaps are covered by
    // the nullopt test above.
    for (int code = 0; code <= 26; ++code)
        if (auto name = SeriesName(code))
            table += "series " + std::to_string(code) + " \"" + *name + "\"\n";
    table += "unknown \"" + UnknownSeriesText() + "\"\n";

    const std::string golden = std::string(DRIVEPICK_GOLDEN_DIR) + "/texts.txt";
    if (std::getenv("DRIVEPICK_WRITE_GOLDEN"))
        std::ofstream(golden, std::ios::binary) << table;
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << golden;
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream got(table), want(expected);
    std::string gotLine, wantLine;
    int line = 0;
    // Comparing line by line reports the first differing line number; lines left over in the built
    // table fail the check after the loop.
    while (std::getline(want, wantLine)) {
        ++line;
        ASSERT_TRUE(std::getline(got, gotLine)) << "missing line " << line << ": " << wantLine;
        EXPECT_EQ(gotLine, wantLine) << "line " << line;
    }
    EXPECT_FALSE(std::getline(got, gotLine)) << "extra line: " << gotLine;
}
