#pragma once

// The controls of a dialog laid out by hand: each carries its control number as its
// object name, which is how the flows find it through the UI port.

#include <QRect>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace kxra::ui {

// A static text, wrapped and set at the top left of its rectangle.
QLabel* addLabel(QWidget* parent, int id, QRect where);
// A push button that Enter does not press unless it is made the default.
QPushButton* addButton(QWidget* parent, int id, QRect where, const QString& text = {});
QLineEdit* addLineEdit(QWidget* parent, int id, QRect where);

} // namespace kxra::ui
