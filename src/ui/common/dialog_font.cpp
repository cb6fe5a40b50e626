#include "ui/common/dialog_font.h"

#include "strings/language.h"

#include <QApplication>
#include <QStringList>
#include <QWidget>

namespace kxra::ui {

QFont dialogFont()
{
    QFont font = QApplication::font();
    if (strings::currentLanguage() == strings::Language::Japanese) {
        // Proportional Gothics first (their Latin letters are as wide as a text needs);
        // the fixed-pitch IPAGothic is what a Japanese locale otherwise resolves to.
        font.setFamilies({ QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP"),
            QStringLiteral("VL PGothic"), QStringLiteral("TakaoPGothic"), QStringLiteral("IPAGothic") });
    }
    return font;
}

QFont useDialogFont(QWidget* window)
{
    const QFont font = dialogFont();
    window->setFont(font);
    return font;
}

} // namespace kxra::ui
