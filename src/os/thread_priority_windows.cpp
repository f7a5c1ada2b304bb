#include <windows.h>

#include "os/thread_priority.h"

thread_priority os_prefer_timely_thread() {
    // The highest priority of the process's own class: ahead of ordinary
    // threads without taking the real-time class, which needs the whole
    // process moved into it.
    return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) ? thread_priority::raised
                                                                                : thread_priority::ordinary;
}
