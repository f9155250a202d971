#include "catsync/gui/settings_dlg.h"

#include "catsync/catsync_core.h"
#include "catsync/gui/qt_text.h"
#include "catsync/gui/translate_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CSettingsDlg::CSettingsDlg(CCatSyncCore& core, QWidget* parent) : QDialog(parent), m_core(core) {
    setObjectName("settingsDlg");
    setWindowTitle("CatSync settings");
    m_automaticCheck = new QCheckBox("Automatically check for updates", this);
    m_automaticCheck->setObjectName("automaticCheck");
    m_useProxy = new QCheckBox("Use proxy server", this);
    m_useProxy->setObjectName("useProxy");
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        return e;
    };
    m_host = edit("proxyServer");
    m_port = edit("proxyPort");
    m_user = edit("proxyUser");
    m_password = edit("proxyPassword");
    m_password->setEchoMode(QLineEdit::Password);

    auto* form = new QFormLayout;
    form->addRow(new QLabel("Proxy server", this), m_host);
    form->addRow(new QLabel("Port", this), m_port);
    form->addRow(new QLabel("Proxy username", this), m_user);
    form->addRow(new QLabel("Proxy password", this), m_password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSettingsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSettingsDlg::reject);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_automaticCheck);
    column->addSpacing(6);
    column->addWidget(m_useProxy);
    column->addLayout(form);
    column->addWidget(buttons);
    setMinimumWidth(360);

    TranslateDlg(this);
    const CSettingsDialogValues values = m_core.SettingsDialogValues();
    m_automaticCheck->setChecked(values.automaticCheck);
    m_useProxy->setChecked(values.useProxy);
    m_host->setText(ToQt(values.host));
    m_port->setText(ToQt(values.port));
    m_user->setText(ToQt(values.userName));
    m_password->setText(ToQt(values.password));
    ApplyProxyRule();
    connect(m_useProxy, &QCheckBox::clicked, this, &CSettingsDlg::ApplyProxyRule);
}

void CSettingsDlg::ApplyProxyRule() {
    const bool on = m_useProxy->isChecked();
    for (QLineEdit* e : {m_host, m_port, m_user, m_password})
        e->setEnabled(on);
}

void CSettingsDlg::accept() {
    CSettingsDialogValues values;
    values.automaticCheck = m_automaticCheck->isChecked();
    values.useProxy = m_useProxy->isChecked();
    values.host = FromQt(m_host->text());
    values.port = FromQt(m_port->text());
    values.userName = FromQt(m_user->text());
    values.password = FromQt(m_password->text());
    if (m_core.ApplySettingsDialog(values))
        QDialog::accept();
}
