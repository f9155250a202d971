#pragma once
// The message boxes and file choosers of the front-ends, behind one seam a test
// can answer: in scripted mode nothing is shown, each box is recorded and each
// chooser takes the next queued answer.

#include <QString>

#include <deque>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace frontends {

class CUserPrompts {
  public:
    enum class EFileMode { ExistingFile, AnyFile, Folder };

    struct SMessage {
        QString caption;
        QString text;
    };
    struct SChooserRequest {
        EFileMode mode;
        QString filter;
    };

    // A modal box with an OK button only.
    static void ShowError(QWidget* parent, const QString& caption, const QString& text);
    // A file-open dialog with one name filter ("Dat Files (*.dat)"); nullopt on cancel.
    static std::optional<QString> ChooseFile(QWidget* parent, const QString& filter, EFileMode mode);
    // The folder chooser; nullopt on cancel.
    static std::optional<QString> ChooseFolder(QWidget* parent);

    // Test side.
    static void BeginScripted();
    static void EndScripted();
    // The next chooser's answer; nullopt answers as a cancel.
    static void QueueChoice(std::optional<QString> answer);
    static std::vector<SMessage> TakeMessages();
    static std::vector<SChooserRequest> TakeChooserRequests();

  private:
    struct SScript {
        bool active = false;
        std::deque<std::pair<bool, QString>> choices; // (chosen, path)
        std::vector<SMessage> messages;
        std::vector<SChooserRequest> requests;
    };
    static SScript& Script();
    static std::optional<QString> ScriptedChoice(EFileMode mode, const QString& filter);
};

} // namespace frontends
