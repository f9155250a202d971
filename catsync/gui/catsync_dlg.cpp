#include "catsync/gui/catsync_dlg.h"

#include "catsync/gui/about_dlg.h"
#include "catsync/gui/busy_dlg.h"
#include "catsync/gui/change_log.h"
#include "catsync/gui/choice_dlg.h"
#include "catsync/gui/download_window.h"
#include "catsync/gui/icons.h"
#include "catsync/gui/qt_text.h"
#include "catsync/gui/settings_dlg.h"
#include "catsync/gui/translate_dlg.h"
#include "catsync/strings.h"
#include "frontends/common/dialog_units.h"
#include "platform/user_folders.h"
#include "support/program_error.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <fstream>

namespace {
// The client area of dialog template 102, in pixels.
constexpr int kClientWidth = 540;
constexpr int kClientHeight = 440;
constexpr int kButtonHeight = 25;
} // namespace

CCatSyncDlg::CCatSyncDlg(CCatSyncApp& app, QWidget* parent)
    : QDialog(parent), m_app(app), m_messageBox(this), m_taskWindow(this, [this](const TaskMessage& msg) {
          m_core->OnUpdateCompleted(msg.param, msg.value);
      }) {
    setObjectName("catSyncDlg");
    setWindowTitle("CatSync");
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);
    BuildClientArea();
    BuildMenu();
    m_core = std::make_unique<CCatSyncCore>(m_app, *this);
}

CCatSyncDlg::~CCatSyncDlg() {
    m_core.reset();
}

void CCatSyncDlg::BuildMenu() {
    auto* bar = new QMenuBar(this);
    auto add = [this](QMenu* menu, const char* text, const char* name, void (CCatSyncDlg::*slot)()) {
        QAction* action = menu->addAction(text);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, slot);
    };
    QMenu* main = bar->addMenu("&Main");
    add(main, "&Update", "actionUpdate", &CCatSyncDlg::OnUpdate);                                // 1003
    add(main, "&Force catalog update", "actionForceUpdate", &CCatSyncDlg::OnForceCatalogUpdate); // 32779
    add(main, "&Save change log to file", "actionSaveChangeLog", &CCatSyncDlg::OnSaveChangeLog); // 32781
    main->addSeparator();
    QAction* exit = main->addAction("&Exit"); // 1
    exit->setObjectName("actionExit");
    connect(exit, &QAction::triggered, this, &CCatSyncDlg::accept);
    QMenu* settings = bar->addMenu("&Settings");
    add(settings, "&Connection settings", "actionConnectionSettings",
        &CCatSyncDlg::OnConnectionSettings); // 32777
    QMenu* help = bar->addMenu("&Help");
    add(help, "&About CatSync", "actionAbout", &CCatSyncDlg::OnAbout); // 32778
    layout()->setMenuBar(bar);
}

void CCatSyncDlg::BuildClientArea() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_client = new QWidget(this);
    m_client->setObjectName("clientArea");
    m_client->setMinimumSize(kClientWidth * 3 / 4, kClientHeight * 3 / 4);
    outer->addWidget(m_client);

    m_list = new QTreeWidget(m_client);
    m_list->setObjectName("releaseList");
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows); // full-row selection
    m_list->setIconSize(QSize(16, 16));
    m_list->setHeaderLabels({"Type", "Date", "Release"});
    const int widths[] = {90, 97, 150};
    for (int column = 0; column < 3; ++column)
        m_list->setColumnWidth(column, frontends::DialogUnitsToPixels(widths[column], 0).width());
    m_list->setGeometry(12, 10, kClientWidth - 25, 88);
    connect(m_list, &QTreeWidget::itemClicked, this, [this] { ShowChangeLog(); });

    auto label = [this](const char* text, int x, int y, int w) {
        auto* l = new QLabel(text, m_client);
        l->setGeometry(x, y, w, 18);
        return l;
    };
    m_catalogLabel = label("Current catalog release", 12, 106, 170);
    m_programLabel = label("Current program release", 12, 126, 170);
    label("Change log", 12, 147, 170);
    m_catalogRelease = new QLabel(m_client);
    m_catalogRelease->setObjectName("catalogRelease");
    m_catalogRelease->setGeometry(190, 106, 330, 18);
    m_programRelease = new QLabel(m_client);
    m_programRelease->setObjectName("programRelease");
    m_programRelease->setGeometry(190, 126, 330, 18);

    m_changeLog = new QListWidget(m_client);
    m_changeLog->setObjectName("changeLog");
    m_changeLog->setSortingEnabled(false);
    m_changeLog->move(12, 165);

    m_update = new QPushButton("&Update", m_client);
    m_update->setObjectName("updateButton");
    m_update->setEnabled(false);
    m_update->resize(75, kButtonHeight);
    connect(m_update, &QPushButton::clicked, this, &CCatSyncDlg::OnUpdate);
    m_exit = new QPushButton("&Exit", m_client);
    m_exit->setObjectName("exitButton");
    m_exit->resize(68, kButtonHeight);
    m_exit->setAutoDefault(false);
    m_update->setAutoDefault(false);
    connect(m_exit, &QPushButton::clicked, this, &CCatSyncDlg::accept);

    setWindowIcon(CatSyncIcon());
    m_client->installEventFilter(this);
    m_client->resize(kClientWidth, kClientHeight);
    Relayout(kClientWidth, kClientHeight);
    resize(kClientWidth, kClientHeight + 24);
}

void CCatSyncDlg::PlaceReleaseFields() {
    // A translated label may be longer than the English one: the fields follow it.
    const int labelWidth =
        std::max({170, m_catalogLabel->sizeHint().width(), m_programLabel->sizeHint().width()});
    const int x = 12 + labelWidth + 8;
    for (QLabel* l : {m_catalogLabel, m_programLabel})
        l->resize(labelWidth, l->height());
    m_catalogRelease->setGeometry(x, 106, std::max(60, kClientWidth - 12 - x), 18);
    m_programRelease->setGeometry(x, 126, std::max(60, kClientWidth - 12 - x), 18);
}

void CCatSyncDlg::Relayout(int width, int height) {
    if (!m_changeLog)
        return;
    m_changeLog->resize(std::max(0, width - 25), std::max(0, height - 210));
    m_update->move(12, height - 35);
    m_exit->move(width - 80, height - 35);
}

bool CCatSyncDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_client && event->type() == QEvent::Resize) {
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        Relayout(size.width(), size.height());
    }
    return QDialog::eventFilter(watched, event);
}

QAction* CCatSyncDlg::MenuAction(const QString& objectName) const {
    return findChild<QAction*>(objectName);
}

bool CCatSyncDlg::OnInitDialog() {
    TranslateDlg(this);
    PlaceReleaseFields();
    EnableUpdateButton(false);
    const std::string& release = m_app.CommandLine().m_callingRelease;
    if (!release.empty())
        m_programRelease->setText("Rel. " + ToQt(release));
    return m_core->StartupDecision();
}

void CCatSyncDlg::Refused() {
    QApplication::beep();
}

void CCatSyncDlg::OnUpdate() {
    if (!CommandsAccepted())
        return;
    if (!m_core->OnUpdateCommand(m_lastType, [this] { DownloadProgram(); }))
        Refused();
}

void CCatSyncDlg::OnForceCatalogUpdate() {
    if (!CommandsAccepted())
        return;
    if (!m_core->OnForceCatalogUpdate())
        Refused();
}

void CCatSyncDlg::OnConnectionSettings() {
    if (!CommandsAccepted())
        return;
    if (!m_core->OnConnectionSettings())
        Refused();
}

void CCatSyncDlg::OnAbout() {
    if (!CommandsAccepted())
        return;
    CAboutDlg about(this);
    about.exec();
}

void CCatSyncDlg::OnSaveChangeLog() {
    if (!CommandsAccepted())
        return;
    QStringList filters;
    for (const std::string& filter : NameFiltersOf(CatSyncText(kStrTextFileFilter)))
        filters << ToQt(filter);
    QFileDialog dialog(this);
    dialog.setObjectName("saveChangeLogDlg");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix("txt"); // Qt asks before it overwrites a file
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    std::ofstream out(dialog.selectedFiles().front().toStdString(), std::ios::trunc);
    if (!out)
        return;
    for (int row = 0; row < m_changeLog->count(); ++row)
        out << FromQt(m_changeLog->item(row)->text()) << '\n';
}

void CCatSyncDlg::ShowChangeLog() {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    const int index = m_list->indexOfTopLevelItem(selected.front());
    if (index == m_lastRow)
        return;
    m_lastRow = index;
    ClearLog();
    m_lastType = selected.front()->data(0, Qt::UserRole).toInt();
    bool information = false;
    if (m_lastType == 1) {
        const std::string& text = m_core->ProgramRelease().message;
        AppendLogText(text);
        information = !text.empty();
    } else if (m_lastType == 0) {
        AppendLogText(CatalogChangeText(m_core->CatalogLog()));
        information = !m_core->CatalogLog().empty();
    } else {
        m_lastType = -1;
        ProgramError(__FILE__, __LINE__, nullptr);
        return;
    }
    if (!information)
        AppendLogText(CatSyncText(kStrNoReleaseInfo));
    EnableUpdateButton(true);
}

void CCatSyncDlg::DownloadProgram() {
    ::DownloadProgram(m_core->Client(), m_core->Client().GetRepositoryRoot(),
                      m_app.CommandLine().m_callingName, platform::TempFolder(), *this);
}

void CCatSyncDlg::RunDownloadDialog(const std::string& url, bool runAfterDownload) {
    CDownloadWindow window(url, runAfterDownload, m_app.Clock(), DownloadOptionsFor(m_app), this);
    window.exec();
}

void CCatSyncDlg::BeginWaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CCatSyncDlg::EndWaitCursor() {
    QApplication::restoreOverrideCursor();
}

bool CCatSyncDlg::MayEnd() {
    if (m_pumping || !m_core->CanClose()) {
        Refused();
        return false;
    }
    return true;
}

void CCatSyncDlg::accept() {
    if (MayEnd())
        QDialog::accept();
}

void CCatSyncDlg::reject() {
    if (MayEnd())
        QDialog::reject();
}

int CCatSyncDlg::MessageBox(const std::string& text, const std::string& caption, CMsgButtons buttons,
                            CMsgIcon icon, int defaultButton) {
    return m_messageBox.MessageBox(text, caption, buttons, icon, defaultButton);
}

void CCatSyncDlg::AppendLogText(const std::string& text) {
    QString copy = ToQt(text);
    if (QThread::currentThread() == thread())
        AddLogLines(copy);
    else // svn's output from the update task: in order, on the UI thread
        QMetaObject::invokeMethod(
            this, [this, copy] { AddLogLines(copy); }, Qt::QueuedConnection);
}

void CCatSyncDlg::AddLogLines(const QString& text) {
    for (const std::string& line : SplitLogText(FromQt(text)))
        m_changeLog->addItem(ToQt(line));
    if (m_changeLog->count() > 0)
        m_changeLog->setCurrentRow(m_changeLog->count() - 1);
}

void CCatSyncDlg::ClearLog() {
    m_changeLog->clear();
}

void CCatSyncDlg::ClearReleaseList() {
    m_list->clear();
}

void CCatSyncDlg::InsertReleaseRow(int index, const CReleaseRow& row) {
    auto* item = new QTreeWidgetItem({ToQt(row.typeText), ToQt(row.date), ToQt(row.release)});
    if (row.type == 0)
        item->setIcon(0, CatalogRowIcon());
    else if (row.type == 1)
        item->setIcon(0, ProgramRowIcon());
    item->setData(0, Qt::UserRole, row.type);
    m_list->insertTopLevelItem(index, item);
}

void CCatSyncDlg::SetCatalogReleaseText(const std::string& text) {
    m_catalogRelease->setText(ToQt(text));
}

void CCatSyncDlg::ShowBusyPopup(const std::string& text) {
    m_busy = std::make_unique<CBusyDlg>(this, ToQt(text));
    m_busy->ShowCentred();
}

void CCatSyncDlg::CloseBusyPopup() {
    m_busy.reset();
}

void CCatSyncDlg::EnableUpdateButton(bool enable) {
    m_update->setEnabled(enable);
}

void CCatSyncDlg::EnableExitButton(bool enable) {
    m_exit->setEnabled(enable);
}

void CCatSyncDlg::PumpMessages() {
    m_pumping = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    m_pumping = false;
}

int CCatSyncDlg::ShowUpdateRequest() {
    CUpdateReqDlg dialog(this);
    return dialog.exec();
}

int CCatSyncDlg::ShowErrorChoice() {
    CErrorDlg dialog(this);
    return dialog.exec();
}

void CCatSyncDlg::ShowSettingsDialog() {
    CSettingsDlg dialog(*m_core, this);
    dialog.exec();
}
