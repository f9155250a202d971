#pragma once
// The small About box of a front-end and the program icon it shows.

#include <QDialog>
#include <QIcon>
#include <QString>

class QAction;

namespace frontends {

// The program icon: the program's letters on a coloured tile, drawn at the
// usual sizes so no image file has to ship with the program.
QIcon MakeProgramIcon(const QString& letters, const QColor& colour);

class CAboutDlg : public QDialog {
    Q_OBJECT
  public:
    CAboutDlg(QWidget* parent, const QString& caption, const QIcon& icon, const QString& line);
};

// The window's About entry: an action in the window's context menu (and on F1)
// that opens the box.
QAction* AddAboutAction(QWidget* window, const QString& text, const QString& caption, const QString& line);

} // namespace frontends
