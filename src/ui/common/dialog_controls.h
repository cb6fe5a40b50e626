#pragma once

// The controls of a dialog laid out by hand: each carries its control number as its
// object name, which is how the flows find it through the UI port.

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace kxra::ui {

// A static text, wrapped and set at the top left of its rectangle.
QLabel* addLabel(QWidget* parent, int id, QRect where);
// A push button that Enter does not press unless it is made the default.
QPushButton* addButton(QWidget* parent, int id, QRect where, const QString& text = {});
QLineEdit* addLineEdit(QWidget* parent, int id, QRect where);
QGroupBox* addGroup(QWidget* parent, int id, QRect where);
// A report list: one row per item, whole rows selected one at a time, columns of the
// given pixel widths.
QTreeWidget* addReportList(
    QWidget* parent, int id, QRect where, const QStringList& headers, const QList<int>& widths);

// The string table's text in the user's language.
QString tableText(int id);

} // namespace kxra::ui
