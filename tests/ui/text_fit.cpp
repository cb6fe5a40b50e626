#include "text_fit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>

namespace kxra::test {

namespace {

std::string describe(const QWidget* control, const QString& text, QSize needed, QSize room)
{
    const QString name = control->objectName().isEmpty()
        ? QString::fromLatin1(control->metaObject()->className())
        : control->objectName();
    return QStringLiteral("%1 \"%2\": needs %3x%4, has %5x%6")
        .arg(name, text)
        .arg(needed.width())
        .arg(needed.height())
        .arg(room.width())
        .arg(room.height())
        .toStdString();
}

bool fits(QSize needed, QRect room)
{
    return needed.width() <= room.width() && needed.height() <= room.height();
}

// The text's own rectangle inside the label, in the label's coordinates.
QRect labelTextRect(const QLabel* label)
{
    const QRect room = label->contentsRect();
    const int flags = static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    return label->fontMetrics().boundingRect(room, flags, label->text());
}

void checkLabel(const QLabel* label, std::vector<std::string>& out)
{
    const QRect room = label->contentsRect();
    const QRect text = labelTextRect(label);
    if (!fits(text.size(), room)) {
        out.push_back(describe(label, label->text(), text.size(), room.size()));
        return;
    }
    // Clear of every other visible control of the same parent by a pixel.
    const QRect drawn = text.translated(label->pos()).adjusted(-1, -1, 1, 1);
    for (const QObject* child : label->parentWidget()->children()) {
        const auto* other = qobject_cast<const QWidget*>(child);
        if (other == nullptr || other == label || !other->isVisible()
            || qobject_cast<const QGroupBox*>(other))
            continue;
        QRect occupied = other->geometry();
        if (const auto* neighbour = qobject_cast<const QLabel*>(other))
            occupied = labelTextRect(neighbour).translated(neighbour->pos());
        if (occupied.isValid() && drawn.intersects(occupied))
            out.push_back(describe(label, label->text(), text.size(), room.size()) + " and touches "
                + other->objectName().toStdString());
    }
}

void checkButton(const QAbstractButton* button, std::vector<std::string>& out)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(button))
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(button))
        contents = QStyle::SE_RadioButtonContents;
    QRect room = button->style()->subElementRect(contents, &option, button);
    if (contents == QStyle::SE_PushButtonContents) {
        // The text keeps the style's margin from the frame on either side.
        const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button) / 2;
        room.adjust(margin, 0, -margin, 0);
    }
    const QSize needed = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
    if (!fits(needed, room))
        out.push_back(describe(button, button->text(), needed, room.size()));
}

void checkGroupTitle(const QGroupBox* group, std::vector<std::string>& out)
{
    if (group->title().isEmpty())
        return;
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    option.textAlignment = group->alignment();
    const QRect title
        = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    const QSize needed = group->fontMetrics().size(Qt::TextShowMnemonic, group->title());
    if (title.right() > group->rect().right() || title.width() < needed.width())
        out.push_back(describe(group, group->title(), needed, group->rect().size()));
}

void checkFixedText(const QLineEdit* edit, std::vector<std::string>& out)
{
    if (!edit->isReadOnly() || edit->text().isEmpty())
        return;
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth
        = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    const QMargins margins = edit->textMargins();
    room = room.marginsRemoved(margins).adjusted(2, 1, -2, -1); // the edit's own inner margins
    const QSize needed(
        edit->fontMetrics().horizontalAdvance(edit->displayText()), edit->fontMetrics().height());
    if (!fits(needed, room))
        out.push_back(describe(edit, edit->text(), needed, room.size()));
}

} // namespace

std::vector<std::string> clippedTexts(const QWidget* window)
{
    std::vector<std::string> out;
    for (const QWidget* control : window->findChildren<QWidget*>()) {
        if (!control->isVisible())
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(control)) {
            if (!label->text().isEmpty() && label->textFormat() != Qt::RichText)
                checkLabel(label, out);
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
            if (!button->text().isEmpty()
                && (qobject_cast<const QPushButton*>(button) || qobject_cast<const QCheckBox*>(button)
                    || qobject_cast<const QRadioButton*>(button)))
                checkButton(button, out);
        } else if (const auto* group = qobject_cast<const QGroupBox*>(control)) {
            checkGroupTitle(group, out);
        } else if (const auto* edit = qobject_cast<const QLineEdit*>(control)) {
            checkFixedText(edit, out);
        }
    }
    return out;
}

} // namespace kxra::test
