#pragma once

// Asks for the password the drive had before an interrupted change: the user area still
// takes it, page 1 already the new one, and the change is finished with it.

#include <memory>
#include <string>

class QInputDialog;
class QWidget;

namespace kxra::ui {

// The prompt itself, not yet shown (its edit masked, at most 16 characters).
std::unique_ptr<QInputDialog> makePreviousPasswordPrompt(QWidget* parent);

// The typed text (at most 16 characters, wiped by whoever holds it last); nullptr
// when the person cancelled.
std::shared_ptr<std::string> askPreviousPassword(QWidget* parent);

} // namespace kxra::ui
