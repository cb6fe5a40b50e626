// The UI may use the toolkit, but not the system.

#include <QWidget>
#include <dlfcn.h>
