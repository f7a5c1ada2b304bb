#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include "os/thread_priority.h"

thread_priority os_prefer_timely_thread() {
    // A low real-time priority is enough to run before every ordinary
    // thread and leaves the system's own real-time work ahead.
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 9;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return thread_priority::real_time;
#ifdef __linux__
    // A thread's own nice value on Linux; granted by RLIMIT_NICE or
    // privilege.
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -10) == 0) return thread_priority::raised;
#endif
    return thread_priority::ordinary;
}
