#pragma once
// The two choice dialogs: a text, an icon at its left, radio buttons of which
// the first is selected, and OK, which ends the dialog with 100 plus the index
// of the selected button. Closing without OK ends it with 0.

#include <QDialog>
#include <QStringList>
#include <QStyle>

#include <vector>

class QRadioButton;

class CChoiceDlg : public QDialog {
    Q_OBJECT
  public:
    // Index of the selected radio button.
    int SelectedIndex() const;
    QRadioButton* Choice(int index) const { return m_choices.at(static_cast<std::size_t>(index)); }

  protected:
    CChoiceDlg(QWidget* parent, const QString& caption, const QStringList& texts, QStyle::StandardPixmap icon,
               const QStringList& choices);

  private:
    std::vector<QRadioButton*> m_choices;
};

// "Update request" (dialog 130): 1007 "Update now", 1008 "Check again next
// time", 1009 "Remember me after 1 week".
class CUpdateReqDlg : public CChoiceDlg {
    Q_OBJECT
  public:
    explicit CUpdateReqDlg(QWidget* parent);
};

// "Error" (dialog 137) after a failed check: 1015 "Do nothing, check again
// next time", 1016 "Open settings", 1017 "Disable automatic updates".
class CErrorDlg : public CChoiceDlg {
    Q_OBJECT
  public:
    explicit CErrorDlg(QWidget* parent);
};
