#include "ui/common/dialog_controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kxra::ui {

QLabel* addLabel(QWidget* parent, int id, QRect where)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::number(id));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(where);
    return label;
}

QPushButton* addButton(QWidget* parent, int id, QRect where, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::number(id));
    button->setAutoDefault(false);
    button->setGeometry(where);
    return button;
}

QLineEdit* addLineEdit(QWidget* parent, int id, QRect where)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(id));
    edit->setGeometry(where);
    return edit;
}

} // namespace kxra::ui
