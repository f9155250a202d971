#include "drivepick/gui/message_boxes.h"

#include <QMessageBox>

namespace drivepick {

namespace {

// The tables end every line with "\n\r"; a box shows the line breaks alone.
QString ForDisplay(const QString& text) {
    QString shown = text;
    shown.remove(QLatin1Char('\r'));
    return shown;
}

QMessageBox::Icon ToQt(CDrivePickBoxes::EIcon icon) {
    switch (icon) {
    case CDrivePickBoxes::EIcon::Error:
        return QMessageBox::Critical;
    case CDrivePickBoxes::EIcon::Information:
        return QMessageBox::Information;
    case CDrivePickBoxes::EIcon::Question:
        return QMessageBox::Question;
    case CDrivePickBoxes::EIcon::Warning:
        return QMessageBox::Warning;
    }
    return QMessageBox::NoIcon;
}

} // namespace

CDrivePickBoxes::SScript& CDrivePickBoxes::Script() {
    static SScript script;
    return script;
}

void CDrivePickBoxes::Record(const SBox& box) {
    Script().boxes.push_back(box);
    if (Script().hook)
        Script().hook(box);
}

void CDrivePickBoxes::Show(QWidget* parent, const QString& caption, const QString& text, EIcon icon) {
    if (Script().active) {
        Record({caption, text, icon});
        return;
    }
    QMessageBox box(ToQt(icon), caption, ForDisplay(text), QMessageBox::Ok, parent);
    box.exec();
}

bool CDrivePickBoxes::Ask(QWidget* parent, const QString& caption, const QString& text) {
    if (Script().active) {
        Record({caption, text, EIcon::Question});
        if (Script().answers.empty())
            return true;
        const bool yes = Script().answers.front();
        Script().answers.pop_front();
        return yes;
    }
    QMessageBox box(QMessageBox::Question, caption, ForDisplay(text), QMessageBox::Yes | QMessageBox::No,
                    parent);
    return box.exec() == QMessageBox::Yes;
}

void CDrivePickBoxes::BeginScripted() {
    Script() = SScript{};
    Script().active = true;
}

void CDrivePickBoxes::EndScripted() {
    Script() = SScript{};
}

void CDrivePickBoxes::QueueAnswer(bool yes) {
    Script().answers.push_back(yes);
}

void CDrivePickBoxes::SetOnBox(std::function<void(const SBox&)> hook) {
    Script().hook = std::move(hook);
}

std::vector<CDrivePickBoxes::SBox> CDrivePickBoxes::TakeBoxes() {
    std::vector<SBox> boxes;
    boxes.swap(Script().boxes);
    return boxes;
}

} // namespace drivepick
