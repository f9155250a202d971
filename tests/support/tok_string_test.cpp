#include "support/tok_string.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::string> Tokens(const CTokString& t) {
    std::vector<std::string> out;
    for (int i = 0; i < t.NumToks(); ++i)
        out.push_back(t[i]);
    return out;
}

TEST(TokString, SplitsAtAnyOfTheSeparators) {
    struct Case {
        const char* text;
        const char* separators;
        int flags;
        std::vector<std::string> tokens;
    } cases[] = {
        {"1.2.3.4", ".", 0, {"1", "2", "3", "4"}},
        {"2.1", ".", 0, {"2", "1"}},
        {"", ".", 0, {}},
        {"...", ".", 0, {}},
        {".1..2.", ".", 0, {"1", "2"}},
        {"DrivePick 1.2\nCatSync  2.0\n", " \n", 0, {"DrivePick", "1.2", "CatSync", "2.0"}},
        {"1..2", ".", CTokString::kKeepEmpty, {"1", "", "2"}},
        {"1.2.", ".", CTokString::kKeepEmpty, {"1", "2", ""}},
        {"", ".", CTokString::kKeepEmpty, {}},
        {"no separator", ".", 0, {"no separator"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tokens(CTokString(c.text, c.separators, c.flags)), c.tokens) << '"' << c.text << '"';
}

TEST(TokString, IndexOutsideTheTokensIsEmptyAndReadsAsZero) {
    CTokString version("4.12", ".", 0);
    ASSERT_EQ(version.NumToks(), 2);
    EXPECT_EQ(version[3], "");
    EXPECT_EQ(version[2], "");
    EXPECT_EQ(version[-1], "");
    EXPECT_EQ(std::atoi(version[3].c_str()), 0);
    EXPECT_EQ(std::atoi(version[1].c_str()), 12);
}

} // namespace
