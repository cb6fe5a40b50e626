#pragma once

// The font a window is drawn in, chosen as a dialog template names its font: the
// desktop's font, and for Japanese texts a Japanese Gothic of the same size. Latin
// letters and kana then come from the one font the dialog units are derived from, so a
// rectangle sized in units holds its Japanese caption as well as its English one.

#include <QFont>

class QWidget;

namespace kxra::ui {

// The font for the language in use.
QFont dialogFont();
// Gives the window that font (its controls inherit it) and returns it, for the units.
QFont useDialogFont(QWidget* window);

} // namespace kxra::ui
