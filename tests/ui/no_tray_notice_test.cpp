// The no-tray notice: through the desktop's notification service where one answers (no
// window), as a window with the same text where the session bus has no such service or
// there is no bus at all. A person on any desktop gets the notice exactly once.

#include "strings/language.h"
#include "support/private_bus.h"
#include "ui/dialogs/no_tray_notice.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QDBusConnection>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kxra::test {
namespace {

std::vector<QMessageBox*> noticeWindows()
{
    std::vector<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible() && box->text() == ui::noTrayNoticeText())
            boxes.push_back(box);
    }
    return boxes;
}

TEST(NoTrayNotice, NotificationWhereTheServiceAnswersWindowElsewhere)
{
    struct Case {
        const char* name;
        bool bus;
        bool notifications;
        strings::Language language = strings::Language::English;
    };
    const Case cases[] = {
        { "notification service answers", true, true },
        { "notification service answers, Japanese texts", true, true, strings::Language::Japanese },
        { "session bus without the service", true, false },
        { "no session bus", false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        strings::setLanguageOverride(c.language);
        std::unique_ptr<PrivateBus> bus;
        if (c.bus) {
            PrivateBus::Services services;
            services.logind = false;
            services.screenSaver = false;
            services.notifications = c.notifications;
            bus = std::make_unique<PrivateBus>(services);
        }
        const QString name = QStringLiteral("notice-%1").arg(c.name);
        QDBusConnection connection = bus
            ? QDBusConnection::connectToBus(QString::fromStdString(bus->address()), name)
            : QDBusConnection(name);
        ASSERT_EQ(connection.isConnected(), c.bus);

        ui::showNoTrayNotice(connection, 5000);
        if (c.notifications) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !bus->notificationBodies().empty(); }, 10000));
            QTest::qWait(200); // a window would follow the reply at once
            EXPECT_EQ(
                bus->notificationBodies(), std::vector<std::string> { ui::noTrayNoticeText().toStdString() });
            const bool japanese = bus->notificationBodies().front().starts_with("このデスクトップには");
            EXPECT_EQ(japanese, c.language == strings::Language::Japanese);
            EXPECT_TRUE(noticeWindows().empty());
        } else {
            ASSERT_TRUE(QTest::qWaitFor([] { return !noticeWindows().empty(); }, 10000));
            EXPECT_EQ(noticeWindows().size(), 1u);
            EXPECT_EQ(noticeWindows().front()->windowTitle(), QStringLiteral("Redu Ruzi"));
            EXPECT_FALSE(noticeWindows().front()->isModal()); // the program goes on meanwhile
            noticeWindows().front()->close();
        }
        if (c.bus)
            QDBusConnection::disconnectFromBus(name);
    }
    strings::setLanguageOverride(std::nullopt);
}

} // namespace
} // namespace kxra::test
