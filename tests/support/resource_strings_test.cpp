#include "support/global_objects.h"
#include "support/program_error.h"
#include "support/resource_strings.h"
#include "support/trace.h"

#include "temp_env.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(ResourceStrings, TableTextsAreFormatsAndArgumentsArePlainText) {
    RegisterResourceStrings({
        {108, "%s is running.\n\nWould you like to close it and proceed ?"},
        {110, "Download finished, error starting %s"},
        {120, "%s of %s done (100%%), 50% left %d"},
        {121, "no arguments here"},
    });
    EXPECT_EQ(GetResourceString(110), "Download finished, error starting %s");
    EXPECT_EQ(GetResourceString(999), "");

    struct Case {
        int id;
        std::initializer_list<std::string> args;
        std::string expected;
    } cases[] = {
        {108, {"ParamDesk"}, "ParamDesk is running.\n\nWould you like to close it and proceed ?"},
        // Arguments that look like formats stay as they are.
        {110, {"/tmp/setup %s %n %x %%"}, "Download finished, error starting /tmp/setup %s %n %x %%"},
        {120, {"3", "4"}, "3 of 4 done (100%), 50% left %d"},
        {120, {"3"}, "3 of  done (100%), 50% left %d"},
        {121, {"unused"}, "no arguments here"},
        {999, {"x"}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatResourceString(c.id, c.args), c.expected) << c.id;

    // A translated table text formats the same way.
    EXPECT_EQ(FormatTableText("%s è in esecuzione.", {"ParamDesk"}), "ParamDesk è in esecuzione.");

    RegisterResourceStrings({{1, "replaced"}});
    EXPECT_EQ(GetResourceString(108), "");
    EXPECT_EQ(GetResourceString(1), "replaced");
}

TEST(GlobalObjects, RegistersAndFindsObjectsByName) {
    int dictionary = 0, other = 0;
    EXPECT_EQ(CGlobalObjectsCollection::GetObject("DICTIONARY"), nullptr);
    EXPECT_TRUE(CGlobalObjectsCollection::CreateObject("DICTIONARY", &dictionary));
    EXPECT_EQ(CGlobalObjectsCollection::Get<int>("DICTIONARY"), &dictionary);
    EXPECT_EQ(CGlobalObjectsCollection::GetObject("dictionary"), nullptr);
    EXPECT_TRUE(CGlobalObjectsCollection::CreateObject("DICTIONARY", &other));
    EXPECT_EQ(CGlobalObjectsCollection::GetObject("DICTIONARY"), &other);
    EXPECT_FALSE(CGlobalObjectsCollection::CreateObject("", &other));
    CGlobalObjectsCollection::RemoveObject("DICTIONARY");
    EXPECT_EQ(CGlobalObjectsCollection::GetObject("DICTIONARY"), nullptr);
}

TEST(ProgramError, ReportsOnStandardErrorAndInTheTraceAndReturns) {
    CTempEnv env;
    ASSERT_TRUE(ZntCreateTraceArea("ERRORS", 64));
    ZntStartTrace();
    testing::internal::CaptureStderr();
    ProgramError("CatSyncDlg.cpp", 454, nullptr);
    ProgramError("wnd_task.cpp", 12, "unexpected %s state");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Internal error in CatSyncDlg.cpp, line 454\n"
                   "Internal error in wnd_task.cpp, line 12: unexpected %s state\n");
    std::ifstream trace(ZntTraceFilePath());
    std::string first, second;
    std::getline(trace, first);
    std::getline(trace, second);
    EXPECT_EQ(first, "Internal error in CatSyncDlg.cpp, line 454");
    EXPECT_EQ(second, "Internal error in wnd_task.cpp, line 12: unexpected %s state");
    ZntStopTrace();
}

} // namespace
