#include "os/process.h"

// A process started from a function of this one needs fork(), which Windows
// has not; the callers take -1 as "cannot tell" and go on without the answer.
int os_run_probe(int (*)(), int) { return -1; }
