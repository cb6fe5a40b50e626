#pragma once

// The notice of a removed AUTORUN.INF (dialog 147): what the file said, the warning
// about a possible infection, and OK. The "Allow" button exists hidden and disabled.
// The window stays on top of the others.

#include "flows/autorun/autorun_guard.h"

#include <QDialog>
#include <QString>

#include <string>

namespace kxra::ui {

class AutorunChangeDialog : public QDialog {
    Q_OBJECT
public:
    // removedText: the file's first bytes (up to 240); modelName: the drive's model.
    AutorunChangeDialog(
        const std::string& removedText, const std::string& modelName, QWidget* parent = nullptr);

    // The file's bytes as text: UTF-8 where it is valid, else each byte as Latin-1.
    static QString fileText(const std::string& bytes);
};

// The guard's notice as the desktop shows it: the dialog, modally.
class DialogAutorunNotice : public flows::AutorunNotice {
public:
    DialogAutorunNotice(std::string modelName, QWidget* parent)
        : m_model(std::move(modelName))
        , m_parent(parent)
    {
    }
    void show(const std::string& removedText) override;

private:
    std::string m_model;
    QWidget* m_parent;
};

} // namespace kxra::ui
