#pragma once
// Shared pieces of the front-end tests: a private temporary world (settings,
// home and installation root under one temporary folder), and helpers to wait
// for runs and read the log box.

#include "frontends/common/qt_log_pump.h"
#include "frontends/common/user_prompts.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace fetest {

// Sets environment variables for the life of the object, then puts back what was there.
class CEnvGuard {
  public:
    void Set(const std::string& name, const std::optional<std::string>& value) {
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name.c_str());
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    ~CEnvGuard() {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

  private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

inline void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A temporary world: settings in <tmp>/appdata, home in <tmp>/home, the
// installation root in <tmp>/vorlan; the current folder is restored at the end.
class CFrontEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/frontends-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_tmp = pattern;
        m_appdata = m_tmp / "appdata";
        m_root = m_tmp / "vorlan";
        fs::create_directories(m_appdata);
        fs::create_directories(m_tmp / "home");
        fs::create_directories(m_root / "ConversionTools");
        fs::create_directories(m_root / "Catalog");
        m_env.Set("APPDATA", m_appdata.string());
        m_env.Set("HOMEDRIVE", std::nullopt);
        m_env.Set("HOMEPATH", std::nullopt);
        m_env.Set("HOME", (m_tmp / "home").string());
        m_env.Set("XDG_CONFIG_HOME", (m_tmp / "home/.config").string());
        m_env.Set("XDG_STATE_HOME", (m_tmp / "home/.local/state").string());
        m_env.Set("VORLANROOT", m_root.string());
        for (const char* name :
             {"VORLAN_STANDIN_DELAY_MS", "VORLAN_STANDIN_BACKGROUND_MS", "VORLAN_STANDIN_OUTPUT_BYTES"})
            m_env.Set(name, std::nullopt);
        m_cwd = fs::current_path();
        frontends::CUserPrompts::BeginScripted();
    }
    void TearDown() override {
        frontends::CUserPrompts::EndScripted();
        fs::current_path(m_cwd);
        std::error_code ignored;
        fs::remove_all(m_tmp, ignored);
    }

    fs::path m_tmp, m_appdata, m_root, m_cwd;
    CEnvGuard m_env;
};

// Waits until the dialog's end-of-run timer has stopped, then flushes the log.
template <class Dlg> bool WaitForRunEnd(Dlg& dialog, int timeoutMs = 20000) {
    const bool ended = QTest::qWaitFor([&] { return !dialog.RunTimer()->isActive(); }, timeoutMs);
    dialog.LogPump().Drain();
    return ended;
}

// Waits until the log box holds `text`.
template <class Dlg> bool WaitForLog(Dlg& dialog, const QString& text, int timeoutMs = 20000) {
    return QTest::qWaitFor(
        [&] {
            dialog.LogPump().Drain();
            return dialog.Log()->toPlainText().contains(text);
        },
        timeoutMs);
}

// A mouse click where a user would click: on the box of a check box or radio
// button (whose centre may lie beyond its text), in the middle of anything else.
inline void ClickWidget(QWidget* widget) {
    const bool box = widget->inherits("QCheckBox") || widget->inherits("QRadioButton");
    const QPoint at = box ? QPoint(6, widget->height() / 2) : widget->rect().center();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}

// Saves a picture of the dialog beside the build's other outputs.
inline void SaveScreenshot(QWidget& widget, const std::string& name) {
    fs::create_directories(FRONTENDS_SCREENSHOT_DIR);
    const std::string path = std::string(FRONTENDS_SCREENSHOT_DIR) + "/" + name + ".png";
    EXPECT_TRUE(widget.grab().save(QString::fromStdString(path))) << path;
}

} // namespace fetest
