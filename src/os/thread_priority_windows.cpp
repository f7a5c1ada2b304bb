#include "os/thread_priority.h"

#include <windows.h>

// Windows' real-time priority class would stall the whole machine behind a
// busy thread and needs a privilege: the highest priority of the ordinary
// class is the most a player asks for.
thread_priority os_prefer_timely_thread() {
    const HANDLE self = GetCurrentThread();
    if (SetThreadPriority(self, THREAD_PRIORITY_TIME_CRITICAL) || SetThreadPriority(self, THREAD_PRIORITY_HIGHEST))
        return thread_priority::raised;
    return thread_priority::ordinary;
}
