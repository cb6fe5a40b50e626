#pragma once

// Dialog units to pixels, as Windows lays out a dialog template: a horizontal unit is
// a quarter of the font's average character width, a vertical unit an eighth of its
// height. The average width is that of the 52 letters A..Z a..z, halved and rounded
// the way the system does it, so a template keeps its proportions in any font.

#include <QFont>
#include <QRect>
#include <QSize>

namespace kxra::ui {

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    DialogUnits(int baseX, int baseY);

    int baseX() const { return m_baseX; }
    int baseY() const { return m_baseY; }

    // MulDiv with rounding, as MapDialogRect computes it.
    int x(int units) const;
    int y(int units) const;
    QRect rect(int x, int y, int width, int height) const;
    QSize size(int width, int height) const;

private:
    int m_baseX;
    int m_baseY;
};

} // namespace kxra::ui
