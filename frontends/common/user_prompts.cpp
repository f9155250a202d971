#include "frontends/common/user_prompts.h"

#include <QFileDialog>
#include <QMessageBox>

namespace frontends {

CUserPrompts::SScript& CUserPrompts::Script() {
    static SScript script;
    return script;
}

void CUserPrompts::ShowError(QWidget* parent, const QString& caption, const QString& text) {
    if (Script().active) {
        Script().messages.push_back({caption, text});
        return;
    }
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

std::optional<QString> CUserPrompts::ScriptedChoice(EFileMode mode, const QString& filter) {
    SScript& script = Script();
    script.requests.push_back({mode, filter});
    if (script.choices.empty())
        return std::nullopt; // an unexpected chooser answers as a cancel
    const auto [chosen, path] = script.choices.front();
    script.choices.pop_front();
    if (!chosen)
        return std::nullopt;
    return path;
}

std::optional<QString> CUserPrompts::ChooseFile(QWidget* parent, const QString& filter, EFileMode mode) {
    if (Script().active)
        return ScriptedChoice(mode, filter);
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(mode == EFileMode::AnyFile ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

std::optional<QString> CUserPrompts::ChooseFolder(QWidget* parent) {
    if (Script().active)
        return ScriptedChoice(EFileMode::Folder, QString());
    const QString folder = QFileDialog::getExistingDirectory(parent);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

void CUserPrompts::BeginScripted() {
    Script() = SScript{};
    Script().active = true;
}

void CUserPrompts::EndScripted() {
    Script() = SScript{};
}

void CUserPrompts::QueueChoice(std::optional<QString> answer) {
    Script().choices.emplace_back(answer.has_value(), answer.value_or(QString()));
}

std::vector<CUserPrompts::SMessage> CUserPrompts::TakeMessages() {
    std::vector<SMessage> out;
    out.swap(Script().messages);
    return out;
}

std::vector<CUserPrompts::SChooserRequest> CUserPrompts::TakeChooserRequests() {
    std::vector<SChooserRequest> out;
    out.swap(Script().requests);
    return out;
}

} // namespace frontends
