#pragma once
// DrivePick's message boxes behind one seam a test can answer: in scripted
// mode nothing is shown, each box is recorded, a question takes the next
// queued answer (Yes when none is queued) and a hook may act while the box
// would be open (a screenshot, a second key press).

#include <QString>

#include <deque>
#include <functional>
#include <vector>

class QWidget;

namespace drivepick {

class CDrivePickBoxes {
  public:
    enum class EIcon { Error, Information, Question, Warning };
    struct SBox {
        QString caption;
        QString text; // as given, line ends included
        EIcon icon;
    };

    // A modal box with OK.
    static void Show(QWidget* parent, const QString& caption, const QString& text, EIcon icon);
    // A modal box with Yes and No and the question icon; true for Yes.
    static bool Ask(QWidget* parent, const QString& caption, const QString& text);

    // Test side.
    static void BeginScripted();
    static void EndScripted();
    static void QueueAnswer(bool yes);
    static void SetOnBox(std::function<void(const SBox&)> hook);
    static std::vector<SBox> TakeBoxes();

  private:
    struct SScript {
        bool active = false;
        std::deque<bool> answers;
        std::vector<SBox> boxes;
        std::function<void(const SBox&)> hook;
    };
    static SScript& Script();
    static void Record(const SBox& box);
};

} // namespace drivepick
