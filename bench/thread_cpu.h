#pragma once

// CPU time of one thread: the clock that separates the host's work from the virtual
// drive's, and that ignores the time other programs take from a shared machine.

#include <ctime>

#include <pthread.h>

namespace kxra::bench {

inline double cpuSeconds(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The calling thread's CPU time.
inline double threadCpuSeconds()
{
    return cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

// Another thread's CPU time; 0 when its clock cannot be had.
inline double threadCpuSeconds(pthread_t thread)
{
    clockid_t clock {};
    return pthread_getcpuclockid(thread, &clock) == 0 ? cpuSeconds(clock) : 0.0;
}

} // namespace kxra::bench
