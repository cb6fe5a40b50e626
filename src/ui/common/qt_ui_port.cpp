#include "ui/common/qt_ui_port.h"

#include "strings/language.h"
#include "strings/string_format.h"
#include "ui/common/flow_worker.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>

namespace kxra::ui {

namespace {

QMessageBox::Icon boxIcon(app::MessageIcon icon)
{
    switch (icon) {
    case app::MessageIcon::Exclamation:
        return QMessageBox::Warning;
    case app::MessageIcon::Information:
        return QMessageBox::Information;
    case app::MessageIcon::Error:
        return QMessageBox::Critical;
    case app::MessageIcon::Question:
        return QMessageBox::Question;
    case app::MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

QtUiPort::QtUiPort(QWidget* window)
    : QObject(window)
    , m_window(window)
{
}

QString QtUiPort::messageText(const app::UiMessage& message)
{
    const std::string text
        = message.text.empty() ? strings::format(message.stringId, message.args) : message.text;
    return QString::fromStdString(text);
}

QWidget* QtUiPort::control(int controlId) const
{
    if (!m_window)
        return nullptr;
    if (controlId == 0)
        return m_window;
    return m_window->findChild<QWidget*>(QString::number(controlId));
}

bool QtUiPort::showBox(const app::UiMessage& message, bool question)
{
    bool answer = false;
    onGuiThread(this, [&] {
        const QString text = messageText(message);
        emit messageShown(message.text.empty() ? message.stringId : 0, text);
        if (m_shuttingDown)
            return;
        if (m_messageHook) {
            answer = m_messageHook(message, question);
            return;
        }
        // An empty caption stays empty: with no title at all the window system would
        // put the program's name there. The application title is a single space.
        const QString caption
            = message.caption.empty() ? QStringLiteral(" ") : QString::fromStdString(message.caption);
        QMessageBox box(boxIcon(message.icon), caption, text,
            question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, m_window);
        if (!question)
            box.setDefaultButton(QMessageBox::Ok);
        else
            box.setDefaultButton(
                message.defaultAnswer == app::DefaultAnswer::No ? QMessageBox::No : QMessageBox::Yes);
        answer = box.exec() == QMessageBox::Yes;
    });
    return question && answer;
}

void QtUiPort::showMessage(const app::UiMessage& message)
{
    showBox(message, false);
}

bool QtUiPort::askYesNo(const app::UiMessage& message)
{
    return showBox(message, true);
}

std::optional<std::string> QtUiPort::askSaveFileName(
    const std::string& suggestedName, const std::string& extension)
{
    std::optional<std::string> chosen;
    onGuiThread(this, [&] {
        if (m_shuttingDown)
            return;
        if (m_saveFileHook) {
            chosen = m_saveFileHook(suggestedName);
            return;
        }
        // "pwd Files (*.pwd)" beside "All Files", in the person's language; in the folder
        // suggested (the desktop), or the home folder where that folder does not exist.
        const bool japanese = strings::currentLanguage() == strings::Language::Japanese;
        const QString ext = QString::fromStdString(extension);
        const QString filter = (japanese ? QStringLiteral("%1 ファイル (*.%1);;すべてのファイル (*)")
                                         : QStringLiteral("%1 Files (*.%1);;All Files (*)"))
                                   .arg(ext);
        QFileInfo suggested(QString::fromStdString(suggestedName));
        const QString start
            = suggested.dir().exists() ? suggested.filePath() : QDir::home().filePath(suggested.fileName());
        QFileDialog dialog(m_window,
            japanese ? QStringLiteral("名前を付けて保存") : QStringLiteral("Save As"), start, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.selectFile(start);
        QString name;
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            name = dialog.selectedFiles().front();
        if (name.isEmpty())
            return;
        if (!extension.empty() && !name.endsWith(QLatin1Char('.') + QString::fromStdString(extension)))
            name += QLatin1Char('.') + QString::fromStdString(extension);
        chosen = name.toStdString();
    });
    return chosen;
}

void QtUiPort::setControlText(int controlId, const std::string& text)
{
    onGuiThread(this, [&] {
        QWidget* widget = control(controlId);
        const QString value = QString::fromStdString(text);
        if (controlId == 0 && widget)
            widget->setWindowTitle(value);
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            edit->setText(value);
        else if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(value);
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setText(value);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
            plain->setPlainText(value);
    });
}

void QtUiPort::setControlVisible(int controlId, bool visible)
{
    onGuiThread(this, [&] {
        if (QWidget* widget = control(controlId); widget && controlId != 0)
            widget->setVisible(visible);
    });
}

void QtUiPort::setControlEnabled(int controlId, bool enabled)
{
    onGuiThread(this, [&] {
        QWidget* widget = control(controlId);
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            // A disabled edit is an edit the person reads but does not type into (the
            // stored hint, the UserID-code): read-only, drawn as readable text, not greyed.
            edit->setEnabled(true);
            edit->setReadOnly(!enabled);
        } else if (widget) {
            widget->setEnabled(enabled);
        }
    });
}

void QtUiPort::setFocus(int controlId)
{
    onGuiThread(this, [&] {
        if (QWidget* widget = control(controlId))
            widget->setFocus(Qt::OtherFocusReason);
    });
}

std::string QtUiPort::controlText(int controlId)
{
    std::string text;
    onGuiThread(this, [&] {
        QWidget* widget = control(controlId);
        QString value;
        if (controlId == 0 && widget)
            value = widget->windowTitle();
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            value = edit->text();
        else if (auto* label = qobject_cast<QLabel*>(widget))
            value = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            value = button->text();
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
            value = plain->toPlainText();
        text = value.toStdString();
    });
    return text;
}

void QtUiPort::endProcess(int exitCode)
{
    if (m_ended.exchange(true))
        return;
    m_endCode = exitCode;
    onGuiThread(this, [&] {
        if (m_endHandler) {
            m_endHandler(exitCode);
            return;
        }
        if (m_window)
            m_window->hide();
        QCoreApplication::exit(exitCode);
    });
}

std::optional<int> QtUiPort::endedWith() const
{
    if (!m_ended)
        return std::nullopt;
    return m_endCode.load();
}

} // namespace kxra::ui
