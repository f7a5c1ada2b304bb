// goodenough in a web page: the query string stands for the command line,
// the canvas for the window, Web Audio for the sound device.

#include <emscripten.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/fatal.h"
#include "host/headless.h"
#include "imfplay/frame_observer.h"
#include "imfplay/startup.h"
#include "music/opl_emulator.h"
#include "os/files.h"
#include "platform/vga.h"
#include "web/page_query.h"
#include "web/web_host.h"

// JavaScript, which clang-format would rewrite as C++.
// clang-format off
EM_JS(char*, web_query_string, (), {
    const size = lengthBytesUTF8(location.search) + 1;
    const text = _malloc(size);
    stringToUTF8(location.search, text, size);
    return text;
});
EM_JS(void, web_page_error, (const char* line), { Module.gePage.error(UTF8ToString(line)); });
// The log's bytes are decoded at once: the file system's own "utf8" reading
// first looks for a zero byte one byte at a time in JavaScript, some 10 ms
// over a whole show's megabyte.
EM_JS(void, web_page_frame_log, (const char* path), {
    let text = "";
    try {
        text = new TextDecoder().decode(FS.readFile(UTF8ToString(path)));
    } catch (e) {
    }
    Module.gePage.frameLog(text);
});

EM_JS(void, web_page_ended, (int code), { Module.gePage.ended(code); });
EM_JS(void, web_page_exiting, (), { Module.gePage.exiting(); });
// clang-format on

namespace {

constexpr const char* frame_log_path = "/tmp/frame.log";
std::unique_ptr<host> g_host;
web_live_host* g_live = nullptr;  // g_host when the page plays live
bool g_log_published = false;

// Every end, a normal one or one from deep inside the show: the clock stops,
// and the page gets the frame log (the exit code follows from the runtime).
void end_of_show() {
    web_page_exiting();
    if (g_host) g_host->stop();
    if (g_live) g_live->flush();
    if (g_log_published) return;
    g_log_published = true;
    std::string error;
    if (!frame_observer_finish(error)) web_page_error(("cannot write the frame log " + error).c_str());
    web_page_frame_log(frame_log_path);
}

// A page that cannot play says why on the page and ends there.
int page_fails(const std::string& line, int code) {
    web_page_error(line.c_str());
    web_page_ended(code);
    return code;
}

}  // namespace

int main() {
    // Emscripten's runtime starts with a umask of 0777, so a file made private
    // and then given "the mode a plain create would give it" (the frame
    // log's temporary) could not be opened again; a Linux login's mask.
    umask(022);
    char* query = web_query_string();
    page_options page;
    std::string error;
    const bool ok = parse_page_query(query, opl_core_names(), page, error);
    std::free(query);
    if (!ok) return page_fails(error, 2);

    demo_options demo;
    if (!page.first.empty()) {
        demo.has_argument = true;
        demo.argument = page.first;
    }
    demo.seed_given = page.seed_given;
    demo.seed = page.seed;
    const std::string core = page.opl_core.empty() ? default_opl_core() : page.opl_core;

    // The packed data is the show's current directory, as beside the binary.
    std::string no_data;
    if (!os_change_directory("/data", no_data)) return page_fails("the page's data files are missing", 1);
    if (page.dro_music && std::rename("music.dro", "music.dat") != 0)
        return page_fails("the DRO music is not in this build", 1);

    frame_observer_config observer;
    observer.frame_log_path = frame_log_path;
    observer.frames_limit = page.frames;

    std::unique_ptr<web_yielding_display> yielding;
    if (page.headless) {
        // No sound: nothing listens to it and the run is as fast as it can be.
        g_host = std::make_unique<headless_host>();
        platform_backends b = g_host->backends();
        yielding = std::make_unique<web_yielding_display>(*b.display);
        b.display = yielding.get();
        set_platform_backends(b);
    } else {
        std::unique_ptr<opl_emulator> chip = make_opl_emulator(core, opl_native_rate);
        if (!chip) return page_fails("no OPL2 emulator core " + core, 1);
        auto live = std::make_unique<web_live_host>(std::move(chip));
        g_live = live.get();
        g_host = std::move(live);
        set_platform_backends(g_host->backends());
    }
    observer.display_host = g_host.get();
    if (!frame_observer_open(observer)) return page_fails("cannot write the frame log", 1);
    set_exit_hook(end_of_show);
    web_page_state("started");
    const int code = demo_main(demo);
    set_exit_hook(nullptr);
    end_of_show();
    web_page_ended(code);
    return code;
}
