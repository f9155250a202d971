#pragma once
// Pieces of the window tests: answering modal dialogs as they open (through
// their real widgets), screenshots into the build folder, and clicks on rows.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <ostream>

// Readable texts in the failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace guitest {

// Writes a picture of the widget to <build>/screenshots/<name>.png.
inline void Screenshot(QWidget* widget, const QString& name) {
    QDir().mkpath(CATSYNC_SCREENSHOT_DIR);
    const QString path = QString(CATSYNC_SCREENSHOT_DIR) + "/" + name + ".png";
    EXPECT_TRUE(widget->grab().save(path)) << path.toStdString();
}

// Each modal dialog that opens is handed to the next step, once. A modal
// dialog without a step left is recorded and closed, so that a test never
// hangs on a question it did not expect.
class CModalScript : public QObject {
  public:
    using Step = std::function<void(QWidget*)>;

    CModalScript() {
        connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
        m_timer.start(20);
    }
    void Then(Step step) { m_steps.push_back(std::move(step)); }
    bool Done() const { return m_steps.empty(); }
    const std::vector<std::string>& Unexpected() const { return m_unexpected; }

  private:
    void Tick() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || w->property("scriptSeen").toBool())
            return;
        w->setProperty("scriptSeen", true);
        if (m_steps.empty()) {
            std::string what = w->metaObject()->className();
            if (auto* box = qobject_cast<QMessageBox*>(w))
                what += ": " + box->text().toStdString();
            m_unexpected.push_back(what);
            if (auto* dialog = qobject_cast<QDialog*>(w))
                QTimer::singleShot(0, dialog, &QDialog::reject);
            return;
        }
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        // Run outside this timer's slot: a step may open the next modal dialog,
        // and a timer is not delivered again while its own slot runs.
        QPointer<QWidget> target(w);
        QTimer::singleShot(0, this, [step = std::move(step), target] {
            if (target)
                step(target);
        });
    }

    QTimer m_timer;
    std::deque<Step> m_steps;
    std::vector<std::string> m_unexpected;
};

// Clicks a button of a message box by its standard button.
inline void Answer(QWidget* w, QMessageBox::StandardButton button) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr) << w->metaObject()->className();
    QAbstractButton* b = box->button(button);
    ASSERT_NE(b, nullptr);
    QTimer::singleShot(0, b, &QAbstractButton::click);
}

// A click on row `row` of a list, as the user makes it.
inline void ClickRow(QTreeWidget* list, int row) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

} // namespace guitest
