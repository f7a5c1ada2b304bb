#pragma once
// Work done in a process of its own, so what it loads or breaks never
// reaches the program.

// Runs `probe` in a separate process with its standard output and error
// streams going nowhere. Its result (0..255) when it ended by itself within
// `timeout_ms`; -1 when it could not be started, did not return, or was
// still running then (it is ended).
int os_run_probe(int (*probe)(), int timeout_ms);
