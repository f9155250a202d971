// The risky rules of the converter on their own: reading numbers, the
// checked form, decoding the 8-bit input, counting lines, and the indexed
// lookups against the literal XPaths they replace.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "instxml/convert.h"
#include "instxml/dat_file.h"
#include "instxml/value_format.h"

namespace fs = std::filesystem;

namespace {

TEST(InstxmlNumbers, ReadIntegerTakesTheLeadingNumber) {
    struct {
        const char* text;
        int32_t value;
    } const rows[] = {
        {"42", 42},
        {"  -7xyz", -7},
        {"+3", 3},
        {"\t12 34", 12},
        {"abc", 0},
        {"", 0},
        {"- 5", 0},
        {"3.9", 3},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-99999999999999999999", -2147483647 - 1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ReadInteger(row.text), row.value) << row.text;
}

TEST(InstxmlNumbers, ReadRealTakesTheLeadingNumber) {
    struct {
        const char* text;
        double value;
    } const rows[] = {
        {"12.5", 12.5}, {"  -1.5e2x", -150.0}, {".5", 0.5},  {"5.", 5.0},   {"1e", 1.0},    {"1e+", 1.0},
        {"abc", 0.0},   {"inf", 0.0},          {"nan", 0.0}, {"0x10", 0.0}, {"+2E-1", 0.2}, {"", 0.0},
    };
    for (const auto& row : rows)
        EXPECT_DOUBLE_EQ(ReadReal(row.text), row.value) << row.text;
    EXPECT_TRUE(std::isinf(ReadReal("1e999")));
}

TEST(InstxmlForms, AcceptedFormsPrintTheValueInTheConversionsType) {
    struct {
        const char* form;
        bool real;
        double value;
        const char* printed;
    } const rows[] = {
        {"%d", false, -3, "-3"},
        {"%.1f", true, 12.3, "12.3"},
        {"%d", true, 12.7, "12"}, // real value, integer conversion: truncated
        {"%d", true, -12.7, "-12"},
        {"%.2f", false, 5, "5.00"},    // integer value, real conversion
        {"%x", false, -1, "ffffffff"}, // 32-bit unsigned, as the form means
        {"%llx", false, -1, "ffffffffffffffff"},
        {"%hd", false, 70000, "4464"},
        {"%hhu", false, 300, "44"},
        {"%d", false, 2147483648.0, "2147483648"},
        {"%-5d|", false, 7, "7    |"},
        {"%+06.1f", true, 3.3333, "+003.3"},
        {"%#o", false, 8, "010"},
        {"%lf", true, 1.5, "1.500000"},
        {"%Lf", true, 1.5, "1.500000"},
        {"%e", true, 1234.5, "1.234500e+03"},
        {"%G", true, 0.0001, "0.0001"},
        {"%d%%", false, 50, "50%"},
        {"abc", false, 9, "abc"}, // no conversion: the text
        {"100%%", true, 9, "100%"},
        {"", false, 9, ""},
        {"%d", true, std::numeric_limits<double>::quiet_NaN(), "0"},
        {"%d", true, 1e30, "9223372036854775807"},
    };
    for (const auto& row : rows) {
        const auto form = CValueForm::Parse(row.form);
        ASSERT_TRUE(form) << row.form;
        const std::string printed =
            row.real ? form->FormatReal(row.value) : form->FormatInteger(static_cast<int64_t>(row.value));
        EXPECT_EQ(printed, row.printed) << row.form;
    }
}

TEST(InstxmlForms, UnsafeFormsAreRefused) {
    for (const char* form : {"%s", "%n", "%d%d", "%d %f", "%*d", "%.*f", "%5*d", "%c", "%p", "%", "x%",
                             "%1000d", "%.1000f", "%ls", "%hhf", "%Ld", "%lls", "%I64d", "%%%"})
        EXPECT_FALSE(CValueForm::Parse(form)) << form;
    EXPECT_TRUE(CValueForm::Parse("%999.999f"));
}

TEST(InstxmlText, LinesBecomeUtf8) {
    struct {
        std::string bytes;
        std::string text;
    } const rows[] = {
        {"plain 123", "plain 123"},
        {"caf\xC3\xA9", "caf\xC3\xA9"}, // valid UTF-8 stays
        {"D\xFCse", "D\xC3\xBCse"},     // Windows-1252 ü
        {"\x80 \x9F \xB0", "\xE2\x82\xAC \xC5\xB8 \xC2\xB0"},
        {"\x81", "\xC2\x81"},                             // unassigned: the C1 control
        {"\xC3\xA9 \xFC", "\xC3\x83\xC2\xA9 \xC3\xBC"},   // mixed: the whole line is 1252
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                 // overlong form is not UTF-8
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"}, // nor is a surrogate
        {std::string("a\x01"
                     "b\0c",
                     5),
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"
         "c"}, // not allowed in XML
        {"tab\there", "tab\there"},
        {"\xEF\xBF\xBE", "\xEF\xBF\xBD"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(DecodeDatLine(row.bytes), row.text) << row.bytes;
}

class InstxmlFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/instxml-core-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path Write(const std::string& name, const std::string& bytes) {
        fs::create_directories((m_dir / name).parent_path());
        std::ofstream(m_dir / name, std::ios::binary) << bytes;
        return m_dir / name;
    }
    fs::path m_dir;
};

TEST_F(InstxmlFiles, CountLinesCountsALastLineWithoutLineEnd) {
    struct {
        std::string bytes;
        long lines;
    } const rows[] = {
        {"", 0},
        {"a", 1},
        {"a\n", 1},
        {"a\nb", 2},
        {"a\r\nb\r\n", 2},
        {"\n\n", 2},
        {"a\rb\n", 1},
        {"\xEF\xBB\xBF"
         "a\n",
         1},
    };
    for (const auto& row : rows) {
        CDatFile file;
        ASSERT_TRUE(file.Open(Write("count.dat", row.bytes).string()));
        EXPECT_EQ(CountLines(file), row.lines) << row.bytes;
        EXPECT_EQ(CountLines(file), row.lines) << "reads from the start again";
    }
}

TEST_F(InstxmlFiles, LineEndsAndByteOrderMarkAreNotPartOfLines) {
    CDatFile file;
    ASSERT_TRUE(file.Open(Write("lines.dat", "\xEF\xBB\xBF"
                                             "dev\r\nlone\rcr\nlast\r")
                              .string()));
    std::string line;
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, "dev");
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, "lone\rcr");
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(file.ReadLine(line));
}

// Every odd case the XPaths have: several "parameters" sections, "par"
// outside them, the same index twice (first wins), indexes that are equal as
// numbers but not as text, nested pars, a second option carrying maxdecimals.
// The indexed conversion must write exactly what the literal one writes.
TEST_F(InstxmlFiles, IndexedLookupsMatchTheLiteralXPaths) {
    Write("root/Catalog/odd.vlt", R"(<?xml version="1.0" encoding="UTF-8"?>
<template>
  <par ipa="0" form="outside%d" scale="1"/>
  <group>
    <parameters>
      <par ipa="1" form="first%d" scale="1"/>
      <par ipa="1" form="second%d" scale="1"/>
      <par ipa="02" form="padded%d" scale="1"/>
      <par ipa=" 3" form="blank%d" scale="1"/>
      <par ipa="4" form="%d" scale="1"><option pardecimal="10"/>
        <par ipa="5" form="nested%d" scale="1"/>
      </par>
      text between
      <par ipa="6" form="%d" scale="1"><option pardecimal="11"/><option pardecimal="9"/></par>
    </parameters>
  </group>
  <parameters>
    <par ipa="0" form="late%d" scale="1"/>
    <par ipa="2" form="two%d" scale="1"/>
    <par ipa="3" form="three%d" scale="1"/>
    <par ipa="9" form="%d" scale="1"><option/><option maxdecimals="4"/><option maxdecimals="1"/></par>
    <par ipa="10" form="%d" scale="1"/>
    <par ipa="11" form="%d" scale="1"/>
  </parameters>
  <par ipa="10"><option maxdecimals="2"/></par>
  <parameters><par ipa="10"><option maxdecimals="5"/></par></parameters>
</template>
)");
    Write("in.dat", "dev\nh\nh\nh\n100\n1234\n222\n333\n4444\n55\n6666\n7\n8\n9\n3\n6\n2\nend\n");
    setenv("VORLANROOT", (m_dir / "root").c_str(), 1);

    std::string results[2];
    const ELookup kinds[2] = {ELookup::Indexed, ELookup::LiteralXPath};
    for (int i = 0; i < 2; ++i) {
        CDatFile input;
        ASSERT_TRUE(input.Open((m_dir / "in.dat").string()));
        std::ostringstream out;
        std::istringstream in;
        CInstxmlConsole con{out, in};
        const fs::path output = m_dir / ("out" + std::to_string(i) + ".vle");
        ASSERT_EQ(ConvertDatToVle(input, output.string(), "odd.vlt", con, kinds[i]), 0) << out.str();
        std::ifstream file(output, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        results[i] = text.str();
    }
    unsetenv("VORLANROOT");
    EXPECT_EQ(results[0], results[1]);
    // A few of the answers spelt out.
    EXPECT_NE(results[0].find("<parval ipa=\"0\">late100</parval>"), std::string::npos) << results[0];
    EXPECT_NE(results[0].find("<parval ipa=\"1\">first1234</parval>"), std::string::npos);
    EXPECT_NE(results[0].find("<parval ipa=\"2\">two222</parval>"), std::string::npos);
    EXPECT_NE(results[0].find("<parval ipa=\"3\">three333</parval>"), std::string::npos);
    EXPECT_EQ(results[0].find("<parval ipa=\"5\""), std::string::npos)
        << "a par inside a par is no parameter";
    // Decimals 3 for index 4, held to the first maxdecimals in document order (2).
    EXPECT_NE(results[0].find("<parval ipa=\"4\">44.440000</parval>"), std::string::npos);
    // The first option with pardecimal names index 11 (6 decimals, no maximum).
    EXPECT_NE(results[0].find("<parval ipa=\"6\">0.006666</parval>"), std::string::npos);
}

} // namespace
