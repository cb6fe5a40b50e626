#pragma once

// Whether each control's text fits its rectangle with the font the control draws in:
// labels (wrapped where they wrap), push buttons, check boxes, radio buttons, group
// titles and the fixed texts of read-only edits. A label's text must also stay clear
// of its neighbours, so a label never runs under the edit beside it.

#include <QWidget>

#include <string>
#include <vector>

namespace kxra::test {

// One line per control that clips or touches: "<id> \"text\": needs WxH, has WxH".
// Hidden controls are left out: they are judged in the layout that shows them.
std::vector<std::string> clippedTexts(const QWidget* window);

} // namespace kxra::test
