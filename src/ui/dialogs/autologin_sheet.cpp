#include "ui/dialogs/autologin_sheet.h"

#include "strings/message_ids.h"
#include "ui/common/dialog_controls.h"
#include "ui/common/dialog_font.h"
#include "ui/dialogs/autologin_drive_page.h"
#include "ui/dialogs/autologin_pc_page.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kxra::ui {

namespace ctl = flows::autologin_control;

namespace {

// Page titles hold at most 32 characters.
QString pageTitle(int id)
{
    return tableText(id).left(32);
}

} // namespace

CSheetAutoLogin::CSheetAutoLogin(flows::FlowContext& context, flows::DriveOps& ops, QWidget* parent)
    : QDialog(parent)
    , m_port(this)
    , m_context { context.drive, context.state, m_port, context.platform }
    , m_flow { m_context, ops }
    , m_entries(context.platform.settings)
    , m_autoLogin(m_flow, m_entries)
{
    useDialogFont(this);
    setWindowTitle(tableText(strings::msg::AutoLoginSheetTitle));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
        | Qt::MSWindowsFixedSizeDialogHint);

    m_tabs = new QTabWidget(this);
    m_pcPage = new CPageAutoLogin0(*this, m_autoLogin);
    m_drivePage = new CPageAutoLogin1(*this, m_autoLogin);
    m_tabs->addTab(m_pcPage, pageTitle(strings::msg::RegisteredPcTab));
    m_tabs->addTab(m_drivePage, pageTitle(strings::msg::RegisteredUsbMemoryTab));

    // No Apply and no Help; on the first page OK is hidden and Cancel reads "Back".
    auto* ok = addButton(this, ctl::Ok, {}, QStringLiteral("OK"));
    ok->hide();
    auto* back = addButton(this, ctl::Cancel, {}, tableText(strings::msg::BackCaption));
    connect(back, &QPushButton::clicked, this, &CSheetAutoLogin::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(back);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_tabs, &QTabWidget::currentChanged, this, &CSheetAutoLogin::activate);
    connect(&m_worker, &FlowWorker::finished, this, [this] {
        auto after = std::move(m_after);
        m_after = nullptr;
        m_busy = false;
        if (after)
            after();
        m_tabs->tabBar()->setEnabled(!m_busy);
        emit flowDone();
    });
}

CSheetAutoLogin::~CSheetAutoLogin()
{
    m_port.beginShutdown();
    m_worker.waitWhileDispatching();
}

void CSheetAutoLogin::start()
{
    m_tabs->setCurrentIndex(0);
    show();
    activate(0);
}

void CSheetAutoLogin::activate(int page)
{
    if (page == 0)
        m_pcPage->activate();
    else
        m_drivePage->activate();
}

bool CSheetAutoLogin::runFlow(std::function<void()> job, std::function<void()> after)
{
    if (m_busy || m_worker.running())
        return false;
    m_busy = true;
    m_after = std::move(after);
    // A page change waits until the drive is done, so no page acts on stale rows.
    m_tabs->tabBar()->setEnabled(false);
    if (m_worker.start(std::move(job)))
        return true;
    m_busy = false;
    m_after = nullptr;
    m_tabs->tabBar()->setEnabled(true);
    return false;
}

void CSheetAutoLogin::reject()
{
    // An action on the drive runs to its end first.
    if (m_busy)
        return;
    QDialog::reject();
}

} // namespace kxra::ui
