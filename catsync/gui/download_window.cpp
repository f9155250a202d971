#include "catsync/gui/download_window.h"

#include "catsync/gui/qt_text.h"
#include "catsync/gui/translate_dlg.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

CDownloadWindow::CDownloadWindow(const std::string& url, bool runAfterDownload, CCatSyncClock& clock,
                                 CDownloadDlgOptions options, QWidget* parent)
    : QDialog(parent), m_taskWindow(this, [this](const TaskMessage& msg) { m_logic.OnTaskMessage(msg); }),
      m_logic(url, runAfterDownload, *this, clock, std::move(options)) {
    setObjectName("downloadDlg");
    setWindowTitle("CatSync");
    m_status = new QLabel("Please wait while downloading ...", this);
    m_status->setObjectName("downloadText");
    m_status->setWordWrap(true);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("downloadProgress");
    m_button = new QPushButton("Cancel", this);
    m_button->setObjectName("downloadButton");
    connect(m_button, &QPushButton::clicked, this, &CDownloadWindow::reject);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_status);
    column->addWidget(m_progress);
    column->addWidget(m_button, 0, Qt::AlignHCenter);
    setMinimumWidth(360);
}

CDownloadWindow::~CDownloadWindow() = default;

int CDownloadWindow::exec() {
    if (!m_started) {
        m_started = true;
        m_logic.OnInitDialog();
    }
    return QDialog::exec();
}

void CDownloadWindow::reject() {
    m_logic.OnCancel();
}

void CDownloadWindow::TranslateDialog() {
    TranslateDlg(this);
}

void CDownloadWindow::SetProgressRange(int low, int high) {
    m_progress->setRange(low, high);
}

void CDownloadWindow::SetProgress(int position) {
    m_progress->setValue(position);
}

void CDownloadWindow::SetStatusText(const std::string& text) {
    m_status->setText(ToQt(text));
}

void CDownloadWindow::SetButtonText(const std::string& text) {
    m_button->setText(ToQt(text));
}

void CDownloadWindow::EndDialog(int result) {
    done(result == kDialogOk ? QDialog::Accepted : QDialog::Rejected);
}
