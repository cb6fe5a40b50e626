#include "ui/dialogs/no_tray_notice.h"

#include "platform/idle_memory.h"
#include "platform/log.h"
#include "strings/language.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMessageBox>
#include <QVariantMap>

namespace kxra::ui {

namespace {

const QString kCaption = QStringLiteral("Redu Ruzi");

void showNoticeWindow()
{
    auto* box = new QMessageBox(QMessageBox::Information, kCaption, noTrayNoticeText());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    // Read and closed: its backing store, glyphs and layout go back to the system.
    QObject::connect(box, &QObject::destroyed, [] { platform::releaseIdleMemory(); });
    box->show();
}

} // namespace

QString noTrayNoticeText()
{
    if (strings::currentLanguage() == strings::Language::Japanese)
        return QStringLiteral("このデスクトップにはシステムトレイがないため、Software-AutoRun の"
                              "アイコンとメニューは表示できません。Kestrel のドライブは、接続されると"
                              "これまでどおり起動されます。");
    return QStringLiteral("This desktop has no system tray, so the Software-AutoRun icon and its menu "
                          "cannot be shown. Kestrel drives are still started when they are attached.");
}

void showNoTrayNotice(const QDBusConnection& bus, int timeoutMs)
{
    if (!bus.isConnected()) {
        showNoticeWindow();
        return;
    }
    QDBusMessage notify = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("Notify"));
    // It stays until the person dismisses it (expire time-out 0), as the window does.
    notify << kCaption << 0u << QStringLiteral("com.kestrel.SecureDrive") << kCaption << noTrayNoticeText()
           << QStringList() << QVariantMap() << 0;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(notify, timeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<unsigned> reply = *call;
        if (reply.isError()) {
            KXRA_LOG() << "no notification service, the notice is a window:"
                       << reply.error().message().toStdString();
            showNoticeWindow();
        }
    });
}

} // namespace kxra::ui
