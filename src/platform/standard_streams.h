#pragma once

// Standard input, output and error of a program started with one of them closed
// (`kxra status >&-`): the next file the program opens would take that descriptor and
// receive what was meant for the stream. Each closed one is taken by /dev/null opened
// for reading only, so writes to it fail (and are seen to fail) and reads find the end.

namespace kxra::platform {

void occupyClosedStandardDescriptors();

} // namespace kxra::platform
