#pragma once
// Threads that must wake on time on a busy machine: a real chip's writes
// are heard late when their thread waits behind everything else.

enum class thread_priority {
    real_time,  // a real-time scheduling class (privileged, or allowed by a limit)
    raised,     // a better share of the ordinary scheduler
    ordinary,   // nothing more was allowed
};

// Asks for the calling thread to be woken ahead of ordinary work: a
// real-time class if the system allows it, else a raised share, else
// nothing. Never fails the caller.
thread_priority os_prefer_timely_thread();
