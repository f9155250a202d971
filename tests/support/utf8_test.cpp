#include "support/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

TEST(Utf8, DecodesWellFormedSequencesAndRejectsTheRest) {
    const struct {
        std::string_view bytes;
        std::size_t pos;
        std::size_t length; // 0: nothing valid starts at pos
        char32_t value;
    } cases[] = {
        {"A"sv, 0, 1, U'A'},
        {"\0"sv, 0, 1, 0},
        {"\x7F"sv, 0, 1, 0x7F},
        {"\xC2\x80"sv, 0, 2, 0x80},
        {"\xDF\xBF"sv, 0, 2, 0x7FF},
        {"\xE0\xA0\x80"sv, 0, 3, 0x800},
        {"\xED\x9F\xBF"sv, 0, 3, 0xD7FF},
        {"\xEE\x80\x80"sv, 0, 3, 0xE000},
        {"\xEF\xBF\xBF"sv, 0, 3, 0xFFFF},
        {"\xF0\x90\x80\x80"sv, 0, 4, 0x10000},
        {"\xF4\x8F\xBF\xBF"sv, 0, 4, 0x10FFFF},
        {"a\xC3\xBCz"sv, 1, 2, 0xFC},
        {"a\xC3\xBCz"sv, 3, 1, U'z'},
        // overlong forms
        {"\xC0\x80"sv, 0, 0, 0},
        {"\xC1\xBF"sv, 0, 0, 0},
        {"\xE0\x9F\xBF"sv, 0, 0, 0},
        {"\xF0\x8F\xBF\xBF"sv, 0, 0, 0},
        // surrogates
        {"\xED\xA0\x80"sv, 0, 0, 0},
        {"\xED\xBF\xBF"sv, 0, 0, 0},
        // beyond U+10FFFF
        {"\xF4\x90\x80\x80"sv, 0, 0, 0},
        {"\xF5\x80\x80\x80"sv, 0, 0, 0},
        {"\xFF"sv, 0, 0, 0},
        // a continuation byte where a character should start, or a wrong one inside
        {"\x80"sv, 0, 0, 0},
        {"\xC3\xBC"sv, 1, 0, 0},
        {"\xC3"
         "A"sv,
         0, 0, 0},
        {"\xE2\x82"
         "A"sv,
         0, 0, 0},
        {"\xF0\x9F\x98\xC3"sv, 0, 0, 0},
        // cut by the end of the text
        {"\xC3"sv, 0, 0, 0},
        {"\xE2\x82"sv, 0, 0, 0},
        {"\xF0\x9F\x98"sv, 0, 0, 0},
        {"ab"sv, 2, 0, 0},
        {""sv, 0, 0, 0},
    };
    for (const auto& c : cases) {
        char32_t value = 0xBAD;
        const std::size_t length = support::DecodeUtf8(c.bytes, c.pos, value);
        EXPECT_EQ(length, c.length) << testing::PrintToString(std::string(c.bytes)) << " at " << c.pos;
        if (c.length != 0 && length == c.length) {
            EXPECT_EQ(value, c.value) << testing::PrintToString(std::string(c.bytes));
        }
    }
}

TEST(Utf8, AppendsEachFormAndReplacesWhatIsNoCharacter) {
    const struct {
        char32_t c;
        std::string_view bytes;
    } cases[] = {
        {U'A', "A"sv},
        {0, "\0"sv},
        {0x80, "\xC2\x80"sv},
        {0x7FF, "\xDF\xBF"sv},
        {0x800, "\xE0\xA0\x80"sv},
        {0x20AC, "\xE2\x82\xAC"sv},
        {0xFFFF, "\xEF\xBF\xBF"sv},
        {0x10000, "\xF0\x90\x80\x80"sv},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"sv},
        {0xD800, "\xEF\xBF\xBD"sv},
        {0xDFFF, "\xEF\xBF\xBD"sv},
        {0x110000, "\xEF\xBF\xBD"sv},
        {0xFFFFFFFF, "\xEF\xBF\xBD"sv},
    };
    for (const auto& c : cases) {
        std::string out = "x";
        support::AppendUtf8(out, c.c);
        EXPECT_EQ(out, "x" + std::string(c.bytes)) << std::hex << static_cast<unsigned long>(c.c);
    }
}

TEST(Utf8, EveryCharacterSurvivesAppendThenDecode) {
    std::string bytes;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c == 0xD800)
            c = 0xE000;
        bytes.clear();
        support::AppendUtf8(bytes, c);
        char32_t back = 0;
        ASSERT_EQ(support::DecodeUtf8(bytes, 0, back), bytes.size())
            << std::hex << static_cast<unsigned long>(c);
        ASSERT_EQ(back, c);
    }
}

TEST(Utf8, IncompleteTailIsTheUnfinishedLastCharacter) {
    const struct {
        std::string_view bytes;
        std::size_t tail;
    } cases[] = {
        {""sv, 0},
        {"abc"sv, 0},
        {"ab\xC3"sv, 1},
        {"ab\xC3\xBC"sv, 0},
        {"\xE2"sv, 1},
        {"\xE2\x82"sv, 2},
        {"x\xE2\x82\xAC"sv, 0},
        {"x\xF0\x9F\x98"sv, 3},
        {"\xF0\x9F\x98\x80"sv, 0},
        {"\xE0\x80"sv, 2},         // judged by its lead byte only
        {"\x80\x80"sv, 0},         // stray continuation bytes: nothing to wait for
        {"\x80\x80\x80\x80"sv, 0}, //
        {"a\xFF"sv, 0},            // bytes that cannot lead
        {"a\xC0"sv, 0},
        {"\xF5\x80"sv, 0},
        {"\xC3\xBC\xBC"sv, 0}, // one continuation byte too many
    };
    for (const auto& c : cases)
        EXPECT_EQ(support::IncompleteUtf8Tail(c.bytes), c.tail)
            << testing::PrintToString(std::string(c.bytes));
}

TEST(Utf8, CutNeverSplitsACharacter) {
    const struct {
        std::string_view text;
        std::size_t maxBytes;
        std::string_view cut;
    } cases[] = {
        {"abc"sv, 5, "abc"sv},
        {"abc"sv, 3, "abc"sv},
        {"abc"sv, 2, "ab"sv},
        {"abc"sv, 0, ""sv},
        {"a\xC3\xBC"sv, 2, "a"sv},
        {"a\xC3\xBC"sv, 3, "a\xC3\xBC"sv},
        {"a\xC3\xBC"
         "b"sv,
         3, "a\xC3\xBC"sv},
        {"\xE2\x82\xAC"sv, 2, ""sv},
        {"\xE2\x82\xAC"
         "x"sv,
         3, "\xE2\x82\xAC"sv},
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80"sv, 7, "\xF0\x9F\x98\x80"sv},
        {""sv, 0, ""sv},
    };
    for (const auto& c : cases)
        EXPECT_EQ(support::CutUtf8(c.text, c.maxBytes), c.cut)
            << testing::PrintToString(std::string(c.text)) << " to " << c.maxBytes;
}

} // namespace
