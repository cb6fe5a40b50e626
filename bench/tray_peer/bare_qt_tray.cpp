// The idle tray's peer: a Qt program with a tray icon and nothing else, built on its own
// so that it carries no library of the benchmarks; with --notice it also shows the
// resident program's no-tray notice as the same kind of window with the same text.

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <memory>
#include <string>

int main(int argc, char** argv)
{
    const bool notice = argc > 1 && std::string(argv[1]) == "--notice";
    QApplication application(argc, argv);
    QPixmap picture(32, 32);
    picture.fill(Qt::darkBlue);
    QSystemTrayIcon icon { QIcon(picture) };
    icon.setToolTip(QStringLiteral("bare"));
    icon.show();
    std::unique_ptr<QMessageBox> box; // the bare tray makes none, not even a hidden one
    if (notice) {
        box = std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("Redu Ruzi"),
            QStringLiteral("This desktop has no system tray, so the Software-AutoRun icon and its menu "
                           "cannot be shown. Kestrel drives are still started when they are attached."));
        box->setModal(false);
        box->show();
    }
    return application.exec();
}
