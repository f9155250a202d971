#pragma once
// CatSync's message boxes as Qt message boxes, over the active window when
// there is one.

#include "catsync/host.h"

class QWidget;

class CQtMessageBox : public CCatSyncMessageBox {
  public:
    explicit CQtMessageBox(QWidget* parent = nullptr) : m_parent(parent) {}
    int MessageBox(const std::string& text, const std::string& caption, CMsgButtons buttons, CMsgIcon icon,
                   int defaultButton) override;

  private:
    QWidget* m_parent;
};
