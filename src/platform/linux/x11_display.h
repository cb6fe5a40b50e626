#pragma once

// The X display the X11 services talk to: the program's own toolkit connection when
// the program registered it (the desktop program hands over Qt's), else a connection
// of their own to $DISPLAY. Xlib's headers stay out of this one: their macros would
// meet the toolkit's names.

struct _XDisplay;

namespace kxra::platform {

// The toolkit's connection, for every X11 service of this process; nullptr: none.
void useSharedX11Display(_XDisplay* display);
_XDisplay* sharedX11Display();

} // namespace kxra::platform
