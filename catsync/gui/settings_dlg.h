#pragma once
// "CatSync settings" (dialog 103): automatic check, proxy use, server, port,
// user name and hidden password. OK hands the values to the core, which
// checks the port, gives them to the repository client and saves them; an
// invalid port keeps the dialog open.

#include <QDialog>

class CCatSyncCore;
class QCheckBox;
class QLineEdit;

class CSettingsDlg : public QDialog {
    Q_OBJECT
  public:
    CSettingsDlg(CCatSyncCore& core, QWidget* parent);
    void accept() override;

  private:
    // The four proxy edits are enabled exactly when "Use proxy server" is on.
    void ApplyProxyRule();

    CCatSyncCore& m_core;
    QCheckBox* m_automaticCheck; // 1013
    QCheckBox* m_useProxy;       // 1008
    QLineEdit* m_host;           // 1003
    QLineEdit* m_port;           // 1004
    QLineEdit* m_user;           // 1005
    QLineEdit* m_password;       // 1006
};
