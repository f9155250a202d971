#pragma once
// Shared pieces of the svn client tests: a private HOME and trace folder for
// the whole test program, a real repository made with svnadmin, and a reader
// of the trace file.

#include "support/trace.h"
#include "tests/fixtures/loopback_servers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace svn_test {

// Points HOME and the state folder at a temporary folder for the whole
// program, so svn's per-user files and the trace never touch the real user's.
class CPrivateHome : public ::testing::Environment {
public:
    void SetUp() override {
        m_folder = std::make_unique<fixtures::CTempFolder>("svn-test-home");
        setenv("HOME", (*m_folder / "home").c_str(), 1);
        setenv("XDG_STATE_HOME", (*m_folder / "state").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (*m_folder / "config").c_str(), 1);
        unsetenv("APPDATA");
        // svn's own messages in English, whatever the machine's locale.
        setenv("LC_ALL", "C", 1);
        std::filesystem::create_directories(*m_folder / "home");
    }
    void TearDown() override { m_folder.reset(); }

private:
    std::unique_ptr<fixtures::CTempFolder> m_folder;
};

inline fixtures::CRunResult Svn(std::vector<std::string> args) {
    args.insert(args.begin(), "svn");
    args.push_back("--non-interactive");
    return fixtures::RunProgram(args);
}

// Starts the trace with every mask in a fresh area; Lines() gives its entries.
class CTraceCapture {
public:
    CTraceCapture() {
        static int serial = 0;
        ZntStopTrace();
        m_area = "SVNTEST" + std::to_string(serial++);
        ZntCreateTraceArea(m_area.c_str(), 4096);
        ZntSetTraceMask(7);
        ZntSetTraceTime(false);
        ZntStartTrace();
    }
    ~CTraceCapture() { ZntStopTrace(); }
    std::string Text() const { return fixtures::ReadWholeFile(ZntTraceFilePath()); }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::string text = Text();
        std::size_t pos = 0;
        while (pos < text.size()) {
            auto nl = text.find('\n', pos);
            lines.push_back(text.substr(pos, nl - pos));
            if (nl == std::string::npos)
                break;
            pos = nl + 1;
        }
        return lines;
    }
    bool Has(const std::string& line) const {
        for (const auto& l : Lines())
            if (l == line)
                return true;
        return false;
    }

private:
    std::string m_area;
};

} // namespace svn_test
