#pragma once
// Start-up, the show, and shutdown, in the designed order.

#include <cstdint>
#include <string>

struct demo_options {
    bool has_argument = false;
    std::string argument;  // FIRST: only its first character counts
    bool seed_given = false;
    uint32_t seed = 0;
    uint32_t xms_kb = 15360;  // simulated free extended memory; 0 = no driver
};

// Reads the one designed argument: sets scene or presentation_mode.
void apply_first_argument(const demo_options& options);
// Runs the whole program; returns the exit code of a normal end (early
// failures end the process from where they happen).
int demo_main(const demo_options& options);
// Whether this run has read its start key and gone on to the show: the
// outputs of a run that has not were made for a show that never happened.
bool demo_show_reached();
