// kxra-grab-screen FILE.png [TITLE-PREFIX]: saves the X display's picture, cut to the
// window whose title starts with TITLE-PREFIX (else to everything that is not the
// empty black root). Used by scripts/screenshots under Xvfb; not shipped.

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: kxra-grab-screen FILE.png\n");
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return 1;
    const QImage image = screen->grabWindow(0).toImage();
    QRect used;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xffffff) != 0)
                used |= QRect(x, y, 1, 1);
        }
    }
    const QImage cut = used.isEmpty() ? image : image.copy(used);
    return cut.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
