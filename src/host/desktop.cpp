// The SDL2 desktop: one window that scans out the simulated VGA at the
// fixed 70.086 Hz refresh, the keyboard, and the sound device whose stream
// runs the tick clock (a timer thread runs it when there is no sound).
//
// This file opens and closes the window and draws the picture into it; the
// object itself is declared in sdl_desktop.h.

#include "host/desktop.h"

#include <SDL.h>

#include <cstdlib>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "host/letterbox.h"
#include "host/scanout.h"
#include "host/sdl_desktop.h"
#include "host/window_icon.h"
#include "os/process.h"
#include "os/terminal.h"

namespace {

// The processor enlarges the picture by whole factors up to this size; the
// renderer's filter does the rest (a 4K screen would otherwise cost the
// processor hundreds of megapixels a second).
constexpr int max_prescaled_width = 1280;
constexpr int max_prescaled_height = 800;

// A GL renderer that rasterises on the processor (Mesa's llvmpipe under a
// virtual display or a remote desktop) costs several times what SDL's own
// software renderer costs for one textured rectangle a frame.
bool renders_gl_in_software(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
    using get_string_fn = const unsigned char* (*)(unsigned int);
    auto get_string = reinterpret_cast<get_string_fn>(SDL_GL_GetProcAddress("glGetString"));
    if (!get_string) return false;
    constexpr unsigned int gl_renderer = 0x1F01;
    const char* name = reinterpret_cast<const char*>(get_string(gl_renderer));
    return name &&
           (std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") || std::strstr(name, "Software Rasterizer"));
}

// Whether the accelerated renderer here would be GL drawn on the processor,
// asked in a child process: the player itself then never loads the GL
// driver, whose libraries and idle threads would otherwise stay for the
// whole show after it is dropped (tens of megabytes, dozens of threads).
// False when the child cannot tell within a few seconds.
bool accelerated_renderer_is_software_gl() {
    const int answer = os_run_probe(
        [] {
            int code = 2;
            if (SDL_Init(SDL_INIT_VIDEO) == 0) {
                SDL_Window* w = SDL_CreateWindow("probe", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
                SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED) : nullptr;
                if (r) code = renders_gl_in_software(r) ? 1 : 0;
            }
            return code;
        },
        5000);
    return answer == 1;
}

SDL_Renderer* create_renderer(SDL_Window* window) {
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    // A renderer the user chose stays.
    if (renderer && !SDL_GetHint(SDL_HINT_RENDER_DRIVER) && renders_gl_in_software(renderer)) {
        SDL_DestroyRenderer(renderer);
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    }
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
    return renderer;
}

}  // namespace

quiet_stderr::quiet_stderr() : saved_(os_silence_error_stream()) {}

quiet_stderr::~quiet_stderr() { os_restore_error_stream(saved_); }

bool sdl_desktop::open(const desktop_options& options, std::string& error) {
    // A board plays each write at its tick's own time, so the timer runs
    // every tick then instead of a refresh's ticks together before it.
    board_ = options.board;
    if (board_) {
        board_->use_timing(&timer_);
        timer_.set_timely();
    } else {
        timer_.set_refresh_epoch(
            std::chrono::duration_cast<std::chrono::nanoseconds>(refresh_.start_of(0).time_since_epoch()).count());
    }
    // main() catches SIGINT and SIGTERM itself and turns them into Escape.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, options.vsync ? "1" : "0");
    // A renderer the user chose stays; else software GL is passed over for
    // SDL's own software renderer, which costs far less for one picture.
    if (!SDL_GetHint(SDL_HINT_RENDER_DRIVER) && std::getenv("DISPLAY") && accelerated_renderer_is_software_gl()) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    int video_init = 0;
    {
        // The Wayland client library says on stderr why it found no
        // compositor; the one line below says what matters.
        quiet_stderr quiet;
        video_init = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
    if (video_init != 0) {
        error = std::string("no display found (") + SDL_GetError() + "); to play without a window, use --headless";
        return false;
    }
    open_ = true;
    farewell_ns_ = static_cast<int64_t>(options.farewell_ms) * 1000000;
    // Without a display SDL falls back to drivers that draw nowhere; a
    // window nobody can see would wait at its prompt for ever. Only a user
    // who names such a driver gets it.
    const char* video = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (video &&
        (std::strcmp(video, "offscreen") == 0 || std::strcmp(video, "dummy") == 0 ||
         std::strcmp(video, "evdev") == 0) &&
        !(asked && std::strcmp(asked, video) == 0)) {
        error = "no display found; to play without a window, use --headless";
        stop();
        return false;
    }
    screenshot_ = options.screenshot;

    int scale = options.scale;
    SDL_Rect usable;
    const bool know_usable = SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0;
    if (scale <= 0) {
        scale = know_usable ? fitting_window_scale(usable.w, usable.h) : 2;
    } else if (know_usable && (320 * scale > usable.w || 240 * scale > usable.h)) {
        // A window larger than the screen cannot be seen whole nor moved.
        const int fits = fitting_window_scale(usable.w, usable.h);
        std::fprintf(stderr, "goodenough: --scale %d does not fit the %dx%d screen; using %d\n", scale, usable.w,
                     usable.h, fits);
        scale = fits;
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ =
        SDL_CreateWindow("goodenough", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale, 240 * scale, flags);
    if (!window_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        stop();
        return false;
    }
    renderer_ = create_renderer(window_);
    if (!renderer_) {
        error = std::string("cannot draw into the window: ") + SDL_GetError();
        stop();
        return false;
    }
    SDL_RendererInfo info;
    software_renderer_ = SDL_GetRendererInfo(renderer_, &info) == 0 && std::strcmp(info.name, "software") == 0;
    // After the renderer: making one may recreate the window's surface and
    // with it forget a minimum set before.
    SDL_SetWindowMinimumSize(window_, 320, 240);
    if (SDL_Surface* icon =
            SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(window_icon_rgba), window_icon_size,
                                               window_icon_size, 32, window_icon_size * 4, SDL_PIXELFORMAT_RGBA32)) {
        SDL_SetWindowIcon(window_, icon);
        SDL_FreeSurface(icon);
    }
    last_motion_ns_ = refresh_.now_ns();
    SDL_StartTextInput();

    if (!board_) open_sound(options);
    present(refresh_.current());
    drain_events();
    return true;
}

void sdl_desktop::stop() {
    // An early end from the tick handler itself (audio or timer thread)
    // cannot wait for that thread; the process ends right after anyway.
    if (!open_ || std::this_thread::get_id() != main_thread_) return;
    clock_.stop();
    farewell();
    if (audio_) {
        SDL_CloseAudioDevice(audio_);  // returns once the callback has finished
        audio_ = 0;
    }
    timer_.stop();
    if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    clock_.set_primary(nullptr);
    // The stream stays: it is the chip the show was handed, and the show's
    // last silence may still come.
    if (stream_) stream_->detach();
    if (picture_) SDL_DestroyTexture(picture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    picture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    SDL_Quit();
    open_ = false;
}

bool sdl_desktop::present_due(uint64_t refresh) const {
    if (dirty_) return true;
    // Blinking characters and the cursor change on 8-refresh boundaries.
    return scanout_is_text(*screen_) && refresh / 8 != presented_phase_;
}

void sdl_desktop::present(uint64_t refresh) {
    if (!renderer_) return;
    const scanout_size size = scanout_dimensions(*screen_);
    scanout_phase phase;
    phase.blink_visible = character_blink_visible(refresh);
    phase.show_cursor = cursor_wanted_ && cursor_blink_visible(refresh);
    scan_out(*screen_, phase, frame_.data(), size.width);

    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    const screen_rect r = letterbox_4x3(out_w, out_h);
    const SDL_Rect target{r.x, r.y, r.w, r.h};

    // The whole-factor enlargement is done here, the last fractional step by
    // the renderer's linear filter: one upload and one draw per frame. A
    // renderer that filters on the processor itself gets the picture at its
    // final size instead, scaled in one pass here, and only copies it.
    int pw, ph;
    if (software_renderer_) {
        pw = r.w;
        ph = r.h;
    } else {
        pw = size.width * prescale_factor(size.width, r.w, max_prescaled_width);
        ph = size.height * prescale_factor(size.height, r.h, max_prescaled_height);
    }
    if (pw <= 0 || ph <= 0) return;
    if (!picture_ || pw != picture_w_ || ph != picture_h_) {
        if (picture_) SDL_DestroyTexture(picture_);
        picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, pw, ph);
        picture_w_ = pw;
        picture_h_ = ph;
        if (!picture_) return;
    }
    SDL_SetTextureScaleMode(picture_, pw == r.w && ph == r.h ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(picture_, nullptr, &pixels, &pitch) != 0) return;
    if (software_renderer_)
        sharp_scale(frame_.data(), size.width, size.height, static_cast<uint32_t*>(pixels), pw, ph, pitch / 4, rows_);
    else
        replicate_pixels(frame_.data(), size.width, size.height, pw / size.width, ph / size.height,
                         static_cast<uint32_t*>(pixels), pitch / 4);
    SDL_UnlockTexture(picture_);

    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, picture_, nullptr, &target);
    SDL_RenderPresent(renderer_);

    dirty_ = false;
    presented_phase_ = refresh / 8;
    last_present_ns_ = refresh_.now_ns();
}

void sdl_desktop::screen_changed(const vga_state& screen) {
    screen_ = &screen;
    dirty_ = true;
    if (!renderer_ || clock_.running()) return;  // the show presents at its retrace waits
    // Start-up and shutdown: show the log as it is printed, at most once a refresh.
    const int64_t now = refresh_.now_ns();
    if (last_present_ns_ < 0 || now - last_present_ns_ >= refresh_start_ns(1)) present(refresh_at(now));
}

void sdl_desktop::wait_retrace() {
    if (!renderer_) return;
    const uint64_t refresh = refresh_.wait_next();
    catch_up();
    drain_events();
    update_cursor(refresh_.now_ns());
    if (present_due(refresh)) present(refresh);
    if (paused_) {
        // The picture holds, the clock and the sound stand still, until the
        // pause key again or a key for the show: Escape ends a paused show.
        dwell(-1, [this] { return !paused_ || keys_since_pause_ > 0; });
        // A board is not given its notes back for the show's last moment:
        // the show ends at the Escape (or the quit) that ended the pause.
        if (board_ && (escape_since_pause_ || quit_requested())) board_->end();
        set_paused(false);
        refresh_.wait_next();
        catch_up();
    }
}

std::unique_ptr<host> make_desktop_host(const desktop_options& options, const vga_state& screen, std::string& error) {
    auto desktop = std::make_unique<sdl_desktop>(screen);
    if (!desktop->open(options, error)) return nullptr;
    return desktop;
}
