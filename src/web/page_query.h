#pragma once
// The page's query string, the browser's command line: ?seed=N, ?first=K,
// ?opl=CORE, ?frames=N, ?music=imf|dro and ?headless mirror --seed, FIRST,
// --opl, --frames, the music file and --headless.

#include <cstdint>
#include <string>
#include <vector>

struct page_options {
    bool headless = false;
    bool seed_given = false;
    uint32_t seed = 0;
    std::string first;       // empty: the default start
    std::string opl_core;    // empty: the default core
    uint32_t frames = 0;     // 0: no limit
    bool dro_music = false;  // the DRO capture as music.dat
};

// `query` is location.search, with or without its "?". False, with a line
// for the page in `error`, for an unknown name, a bad value or a repeated
// name; `cores` are the OPL cores the build offers.
bool parse_page_query(const std::string& query, const std::vector<std::string>& cores, page_options& options,
                      std::string& error);
