// A toolkit-free source that reaches past the seam: the check must name each line.
// Comments may mention flock( and <unistd.h> freely.

#include <QString>
#include <cstdio>
#include <sys/file.h>
#include <unistd.h>

#include "platform/linux/lock_file_mutexes.h"

int holdsTheLock(int fd)
{
    return flock(fd, LOCK_EX) == 0; // a call of the system's own
}
