#pragma once
// What CatSync's core asks of its main window. The window implements this and
// owns the core; tests drive the core through a recording host.

#include <string>

class CTaskWindow;

// Buttons, icons and answers of a message box.
enum class CMsgButtons { Ok, OkCancel, YesNo };
enum class CMsgIcon { None, Error, Warning, Question, Information };
enum CMsgAnswer : int { kAnswerOk = 1, kAnswerCancel = 2, kAnswerYes = 6, kAnswerNo = 7 };

// Columns of a release-list row; `type` is the row's item data and image
// (0 the catalog, 1 the calling program).
struct CReleaseRow {
    std::string typeText;
    std::string date;
    std::string release;
    int type = 0;
};

// Message boxes, which the start-up shows before there is a main window.
class CCatSyncMessageBox {
  public:
    virtual ~CCatSyncMessageBox() = default;
    // A modal message box; `defaultButton` counts the buttons from 0.
    // Returns one of CMsgAnswer.
    virtual int MessageBox(const std::string& text, const std::string& caption, CMsgButtons buttons,
                           CMsgIcon icon, int defaultButton) = 0;
};

class CCatSyncHost : public CCatSyncMessageBox {
  public:
    // Adds text to the change-log box line by line (see SplitLogText). Called
    // on the UI thread, and during a catalog update also from the update
    // task's thread with svn's output: the window hands that on to its own
    // thread, keeping the order.
    virtual void AppendLogText(const std::string& text) = 0;
    virtual void ClearLog() = 0;

    // The release list: emptied, and rows inserted at `index` (0 the top).
    virtual void ClearReleaseList() = 0;
    virtual void InsertReleaseRow(int index, const CReleaseRow& row) = 0;
    // The text of the field "Current catalog release".
    virtual void SetCatalogReleaseText(const std::string& text) = 0;

    // The busy popup shown while the catalog is updated.
    virtual void ShowBusyPopup(const std::string& text) = 0;
    virtual void CloseBusyPopup() = 0;

    virtual void EnableUpdateButton(bool enable) = 0;
    virtual void EnableExitButton(bool enable) = 0;

    // Processes pending window events while the post-update script runs;
    // commands, close and quit requests arriving meanwhile are dropped.
    virtual void PumpMessages() = 0;

    // The window that hears the update task's message (1025); it delivers
    // the message on the UI thread to CCatSyncCore::OnUpdateCompleted.
    virtual CTaskWindow* TaskWindow() = 0;

    // The small modal dialogs; each returns its result (100 plus the chosen
    // option's index; anything else when closed without OK).
    virtual int ShowUpdateRequest() = 0;
    virtual int ShowErrorChoice() = 0;
    // The connection settings dialog, modally.
    virtual void ShowSettingsDialog() = 0;
};

// Result codes of the update-request and error-choice dialogs.
inline constexpr int kChoiceFirst = 100;
inline constexpr int kChoiceSecond = 101;
inline constexpr int kChoiceThird = 102;
