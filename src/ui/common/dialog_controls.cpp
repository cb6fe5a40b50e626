#include "ui/common/dialog_controls.h"

#include "strings/string_table.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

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

QGroupBox* addGroup(QWidget* parent, int id, QRect where)
{
    auto* group = new QGroupBox(parent);
    group->setObjectName(QString::number(id));
    group->setGeometry(where);
    return group;
}

QTreeWidget* addReportList(
    QWidget* parent, int id, QRect where, const QStringList& headers, const QList<int>& widths)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QString::number(id));
    list->setGeometry(where);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setHeaderLabels(headers);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsMovable(false);
    for (int column = 0; column < widths.size(); ++column)
        list->setColumnWidth(column, widths[column]);
    return list;
}

QString tableText(int id)
{
    const auto text = strings::text(id);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace kxra::ui
