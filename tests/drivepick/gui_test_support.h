#pragma once
// Shared pieces of DrivePick's window tests: scripted message boxes for the
// life of a test, a temporary settings folder, and an answer for the
// application dialog when it opens inside a run.

#include "drivepick/gui/bitmap_button.h"
#include "drivepick/gui/message_boxes.h"
#include "drivepick/gui/sel_application.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace drivepick::guitest {

namespace fs = std::filesystem;

// A box in short form: "error: <first line>", "ask: <first line>".
inline std::string Describe(const CDrivePickBoxes::SBox& box) {
    const char* kind = box.icon == CDrivePickBoxes::EIcon::Error         ? "error"
                       : box.icon == CDrivePickBoxes::EIcon::Information ? "info"
                       : box.icon == CDrivePickBoxes::EIcon::Question    ? "ask"
                                                                         : "warning";
    QString first = box.text.section(QLatin1Char('\n'), 0, 0).trimmed();
    return std::string(kind) + ": " + first.toStdString();
}

inline std::vector<std::string> TakeBoxes() {
    std::vector<std::string> out;
    for (const auto& box : CDrivePickBoxes::TakeBoxes())
        out.push_back(Describe(box));
    return out;
}

// Settings (APPDATA) in a fresh folder; the message boxes scripted.
class CWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/drivepick-gui-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        setenv("APPDATA", folder.c_str(), 1);
        CDrivePickBoxes::BeginScripted();
    }
    void TearDown() override {
        CDrivePickBoxes::EndScripted();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path folder;
};

// Answers the application dialog the next time it opens: `act` runs on it
// (after `before`, a chance for a screenshot).
class CApplicationDialogAnswer {
  public:
    explicit CApplicationDialogAnswer(std::function<void(CSel_Application&)> act,
                                      std::function<void(CSel_Application&)> before = {}) {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this, act, before] {
            auto* dialog = qobject_cast<CSel_Application*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            m_timer.stop();
            ++opened;
            if (before)
                before(*dialog);
            act(*dialog);
        });
        m_timer.start();
    }
    static void ClickA1(CSel_Application& d) { QTest::mouseClick(d.A1Button(), Qt::LeftButton); }
    static void ClickA2(CSel_Application& d) { QTest::mouseClick(d.A2Button(), Qt::LeftButton); }
    int opened = 0;

  private:
    QTimer m_timer;
};

} // namespace drivepick::guitest
