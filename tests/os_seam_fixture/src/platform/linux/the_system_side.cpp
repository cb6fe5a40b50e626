// The platform's own implementation folder may use the system.

#include <QString>
#include <sys/file.h>
#include <unistd.h>

int holdsTheLockHere(int fd)
{
    return flock(fd, LOCK_EX) == 0;
}
