// The SDL2 desktop: one window that scans out the simulated VGA at the
// fixed 70.086 Hz refresh, the keyboard, and the sound device whose stream
// runs the tick clock (a timer thread runs it when there is no sound).

#include "host/desktop.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "host/board_chip.h"
#include "host/fallback_clock.h"
#include "host/key_mapping.h"
#include "host/letterbox.h"
#include "host/refresh_clock.h"
#include "host/scanout.h"
#include "host/stream_clock.h"
#include "host/timer_clock.h"
#include "host/window_icon.h"
#include "music/opl_emulator.h"
#include "platform/vga.h"

namespace {

// A cursor blink phase lasts 8 refreshes (114 ms); waiting for keys wakes at
// least this often to redraw and to notice a quit request from a signal.
constexpr int key_wait_max_ms = 50;
// The mouse cursor hides after this long without motion (and always in
// fullscreen).
constexpr int64_t cursor_idle_ns = 2000000000;
constexpr int volume_steps = 8;
// The processor enlarges the picture by whole factors up to this size; the
// renderer's filter does the rest (a 4K screen would otherwise cost the
// processor hundreds of megapixels a second).
constexpr int max_prescaled_width = 1280;
constexpr int max_prescaled_height = 800;

// alsa-lib writes its own diagnostics to stderr while SDL probes for a
// device; they are kept off the terminal so a machine without sound gets
// the one warning line below.
class quiet_stderr {
public:
    quiet_stderr() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int null_fd = open("/dev/null", O_WRONLY);
        if (saved_ >= 0 && null_fd >= 0) dup2(null_fd, STDERR_FILENO);
        if (null_fd >= 0) close(null_fd);
    }
    ~quiet_stderr() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }

private:
    int saved_ = -1;
};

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
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            dup2(null_fd, STDOUT_FILENO);
            dup2(null_fd, STDERR_FILENO);
        }
        int code = 2;
        if (SDL_Init(SDL_INIT_VIDEO) == 0) {
            SDL_Window* w = SDL_CreateWindow("probe", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
            SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED) : nullptr;
            if (r) code = renders_gl_in_software(r) ? 1 : 0;
        }
        _exit(code);  // no clean-up: the parent's state is not the child's to tear down
    }
    int status = 0;
    for (int waited_ms = 0; waited_ms < 5000; waited_ms += 5) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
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

class sdl_desktop final : public host, public display_backend, public keyboard_backend {
public:
    explicit sdl_desktop(const vga_state& screen) : screen_(&screen) {}
    ~sdl_desktop() override { stop(); }

    bool open(const desktop_options& options, std::string& error);

    platform_backends backends() override {
        platform_backends b;
        b.display = this;
        b.keyboard = this;
        b.clock = &show_clock_;
        b.chip = board_ ? static_cast<sound_chip*>(board_) : stream_ ? &stream_->chip() : nullptr;
        return b;
    }
    void stop() override;
    uint64_t refreshes() const override {
        return clock_.running() ? refresh_.current() - clock_start_refresh_ : refresh_unknown;
    }

    void wait_retrace() override;
    void screen_changed(const vga_state&) override;
    void text_frame_presented() override { wait_retrace(); }
    // A pass of the frame loop that presented nothing would spin the
    // processor until the next tick; a nap shorter than a tick costs the
    // show nothing, as every decision it makes is taken from the ticks.
    void idle_iteration() override {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        catch_up();
    }

    void pump() override;
    void wait_key() override;

    void dwell(int64_t deadline_ns, const std::function<bool()>& done);
    void update_cursor(int64_t now_ns);
    // The player's own key: true when `key` was one (and has been acted on).
    bool player_action(player_key key);
    void set_paused(bool paused);
    void change_volume(int step);  // 0: mute or unmute
    void farewell();

private:
    // The tick source the show gets: the fallback clock, with the refresh
    // at which it started noted for refreshes().
    class show_clock final : public tick_source {
    public:
        explicit show_clock(sdl_desktop& desktop) : desktop_(desktop) {}
        void start(int32_t rate_hz, void (*tick)()) override {
            desktop_.clock_start_refresh_ = desktop_.refresh_.current();
            desktop_.show_started_ = true;
            desktop_.clock_.start(rate_hz, tick);
        }
        void stop() override {
            desktop_.set_paused(false);
            desktop_.clock_.stop();
            if (desktop_.board_) desktop_.board_->end();
        }

    private:
        sdl_desktop& desktop_;
    };

    void open_sound(const desktop_options& options);
    void sound_device_lost();
    int handle_event(const SDL_Event& event);  // key codes pushed
    int drain_events();
    void present(uint64_t refresh);
    bool present_due(uint64_t refresh) const;
    void toggle_fullscreen();
    static void audio_callback(void* context, Uint8* stream, int bytes);

    const vga_state* screen_;
    std::thread::id main_thread_ = std::this_thread::get_id();
    bool open_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* picture_ = nullptr;  // the scan-out, enlarged by whole factors
    int picture_w_ = 0, picture_h_ = 0;
    std::vector<uint32_t> frame_ = std::vector<uint32_t>(text_pixel_width * text_pixel_height);
    std::vector<uint32_t> rows_;  // sharp_scale's working rows
    bool software_renderer_ = false;

    refresh_clock refresh_;
    bool dirty_ = true;
    int64_t last_present_ns_ = -1;
    uint64_t presented_phase_ = ~0ull;  // refresh / 8 of the last present
    bool cursor_wanted_ = false;

    void catch_up() {
        if (stream_ && clock_.on_primary()) stream_->catch_up();
    }

    std::unique_ptr<stream_clock> stream_;
    board_chip* board_ = nullptr;  // a real chip, played on the timer's clock
    int keys_pushed_ = 0;          // since the last wait began
    bool key_pressed_ = false;     // any key, the window's own included
    // The last key press was the keyboard's auto-repeat: the text it types
    // comes as repeated too, and a held P must not pause and resume by turns.
    bool key_repeating_ = false;
    int64_t last_motion_ns_ = 0;
    bool cursor_shown_ = true;
    bool paused_ = false;
    bool muted_ = false;
    int volume_ = volume_steps;
    bool show_started_ = false;
    int64_t farewell_ns_ = 0;
    // A device with no clock of its own (SDL's disk driver) is paced here
    // to the chip's rate, as a sound card would take the samples.
    bool paced_ = false;
    size_t paced_buffer_ = 0;
    uint64_t paced_samples_ = 0;
    std::chrono::steady_clock::time_point paced_epoch_;
    SDL_AudioDeviceID audio_ = 0;
    timer_clock timer_;
    fallback_clock clock_{nullptr, timer_};
    show_clock show_clock_{*this};
    uint64_t clock_start_refresh_ = 0;
    void (*screenshot_)(const vga_state&) = nullptr;
};

bool sdl_desktop::open(const desktop_options& options, std::string& error) {
    // A board plays each write at its tick's own time, so the timer runs
    // every tick then instead of a refresh's ticks together before it.
    board_ = options.board;
    if (board_) board_->use_timing(&timer_);
    else
        timer_.set_refresh_epoch(
            std::chrono::duration_cast<std::chrono::nanoseconds>(refresh_.start_of(0).time_since_epoch()).count());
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

void sdl_desktop::open_sound(const desktop_options& options) {
    const std::string core = options.opl_core;
    if (!make_opl_emulator(core, opl_native_rate)) {
        std::fprintf(stderr, "goodenough: no OPL2 emulator core \"%s\"; playing without sound\n", core.c_str());
        return;
    }
    auto stream =
        std::make_unique<stream_clock>([core] { return make_opl_emulator(core, opl_native_rate); }, opl_native_rate);

    std::string problem;
    const char* driver = nullptr;
    {
        quiet_stderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            problem = SDL_GetError();
        } else {
            driver = SDL_GetCurrentAudioDriver();
            if (driver && std::strcmp(driver, "dummy") == 0) {
                // It takes samples at a loose pace of its own and plays none.
                problem = "SDL's dummy audio driver plays nothing";
            } else {
                paced_ = driver && std::strcmp(driver, "disk") == 0;
                // The disk driver would sleep a whole number of milliseconds
                // per buffer; the pacing below keeps the exact rate instead.
                if (paced_ && !std::getenv("SDL_DISKAUDIODELAY")) SDL_setenv("SDL_DISKAUDIODELAY", "0", 1);
                SDL_AudioSpec want{}, have{};
                want.freq = static_cast<int>(opl_native_rate);
                want.format = AUDIO_S16SYS;
                want.channels = 1;
                want.samples = static_cast<Uint16>(options.audio_buffer);
                want.callback = &sdl_desktop::audio_callback;
                want.userdata = this;
                // SDL converts to whatever the device plays; the stream keeps
                // the chip's own rate, which the tick positions are counted in.
                audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
                if (!audio_) {
                    problem = SDL_GetError();
                } else {
                    stream->set_buffer(have.samples);
                    stream->set_refresh_epoch(
                        std::chrono::duration_cast<std::chrono::nanoseconds>(refresh_.start_of(0).time_since_epoch())
                            .count());
                    paced_buffer_ = have.samples;
                }
            }
        }
    }
    if (!audio_) {
        std::fprintf(stderr, "goodenough: no sound device (%s); playing without sound\n",
                     problem.empty() ? "unknown error" : problem.c_str());
        if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        paced_ = false;
        return;
    }
    stream_ = std::move(stream);
    clock_.set_primary(stream_.get());
    paced_epoch_ = std::chrono::steady_clock::now();
    SDL_PauseAudioDevice(audio_, 0);  // silence until the clock starts
}

// The sound device went away during the show (unplugged, its server ended):
// the timer clock takes over from the same tick and the show plays on
// silently.
void sdl_desktop::sound_device_lost() {
    std::fprintf(stderr, "goodenough: the sound device went away; playing on without sound\n");
    clock_.primary_lost();
    SDL_CloseAudioDevice(audio_);  // returns once the callback has finished
    audio_ = 0;
    stream_->detach();
}

void sdl_desktop::audio_callback(void* context, Uint8* stream, int bytes) {
    auto* self = static_cast<sdl_desktop*>(context);
    const size_t count = static_cast<size_t>(bytes) / sizeof(int16_t);
    if (self->paced_) {
        // Two buffers ahead of the time they would be played, like a card.
        const uint64_t ahead = 2 * self->paced_buffer_;
        if (self->paced_samples_ > ahead) {
            const auto due =
                self->paced_epoch_ + std::chrono::nanoseconds(static_cast<int64_t>((self->paced_samples_ - ahead) *
                                                                                   1000000000ull / opl_native_rate));
            std::this_thread::sleep_until(due);
        }
        self->paced_samples_ += count;
    }
    self->stream_->fill(reinterpret_cast<int16_t*>(stream), count);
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
        keys_pushed_ = 0;
        dwell(-1, [this] { return !paused_ || keys_pushed_ > 0; });
        set_paused(false);
        refresh_.wait_next();
        catch_up();
    }
}

void sdl_desktop::toggle_fullscreen() {
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    dirty_ = true;
}

int sdl_desktop::handle_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT: request_quit(); return 0;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) request_quit();
            dirty_ = true;  // resized, exposed, restored: draw again
            return 0;
        case SDL_AUDIODEVICEREMOVED:
            if (audio_ && !event.adevice.iscapture && event.adevice.which == audio_) sound_device_lost();
            return 0;
        case SDL_RENDER_TARGETS_RESET: dirty_ = true; return 0;
        case SDL_RENDER_DEVICE_RESET:
            // The textures went with the device; make them again.
            if (picture_) SDL_DestroyTexture(picture_);
            picture_ = nullptr;
            dirty_ = true;
            return 0;
        case SDL_MOUSEMOTION: last_motion_ns_ = refresh_.now_ns(); return 0;
        case SDL_KEYDOWN: {
            key_pressed_ = true;
            key_repeating_ = event.key.repeat != 0;
            const SDL_Keycode key = event.key.keysym.sym;
            if (clock_.running() && !event.key.repeat && player_action(map_player_key_down(key))) return 0;
            const key_result r = map_key_down(event.key.keysym.sym, event.key.keysym.mod);
            if (r.action == key_action::toggle_fullscreen) {
                if (!event.key.repeat) toggle_fullscreen();
            } else if (r.action == key_action::screenshot) {
                if (!event.key.repeat && screenshot_) screenshot_(*screen_);
            } else if (r.action == key_action::quit) {
                request_quit();
            } else if (r.action == key_action::codes) {
                for (int i = 0; i < r.count; ++i) keyboard_push(r.codes[i]);
                keys_pushed_ += r.count;
                return r.count;
            }
            return 0;
        }
        case SDL_TEXTINPUT: {
            if (clock_.running()) {
                const player_key key = map_player_text(event.text.text);
                if (key != player_key::none) {
                    if (!key_repeating_) player_action(key);
                    return 0;
                }
            }
            uint8_t codes[SDL_TEXTINPUTEVENT_TEXT_SIZE];
            const int n = map_text_input(event.text.text, codes, static_cast<int>(sizeof codes));
            for (int i = 0; i < n; ++i) keyboard_push(codes[i]);
            keys_pushed_ += n;
            return n;
        }
        default: return 0;
    }
}

int sdl_desktop::drain_events() {
    int pushed = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event)) pushed += handle_event(event);
    return pushed;
}

void sdl_desktop::pump() {
    if (!renderer_) return;
    drain_events();
}

void sdl_desktop::dwell(int64_t deadline_ns, const std::function<bool()>& done) {
    while (!done() && !quit_requested()) {
        const int64_t now = refresh_.now_ns();
        if (deadline_ns >= 0 && now >= deadline_ns) return;
        const uint64_t refresh = refresh_at(now);
        update_cursor(now);
        if (present_due(refresh)) present(refresh);
        // Sleep in the event queue until the next blink phase begins.
        const int64_t next_phase_ns = refresh_start_ns((refresh / 8 + 1) * 8);
        int timeout_ms = static_cast<int>((next_phase_ns - refresh_.now_ns()) / 1000000) + 1;
        if (timeout_ms > key_wait_max_ms) timeout_ms = key_wait_max_ms;
        if (timeout_ms < 1) timeout_ms = 1;
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, timeout_ms)) {
            handle_event(event);
            drain_events();
        }
    }
}

void sdl_desktop::wait_key() {
    if (!renderer_) {
        request_quit();  // no window, no keys: let the show go on to its end
        return;
    }
    cursor_wanted_ = true;
    dirty_ = true;
    keys_pushed_ = 0;
    dwell(-1, [this] { return keys_pushed_ > 0; });
    cursor_wanted_ = false;
    dirty_ = true;
}

void sdl_desktop::update_cursor(int64_t now_ns) {
    if (!window_) return;
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
    const bool show = !full && now_ns - last_motion_ns_ < cursor_idle_ns;
    if (show != cursor_shown_) {
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
        cursor_shown_ = show;
    }
}

bool sdl_desktop::player_action(player_key key) {
    switch (key) {
        case player_key::none: return false;
        case player_key::pause: set_paused(!paused_); break;
        case player_key::mute: change_volume(0); break;
        case player_key::volume_up: change_volume(1); break;
        case player_key::volume_down: change_volume(-1); break;
    }
    return true;
}

void sdl_desktop::set_paused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    // The board is silenced once its last write is out and gets its state
    // back before the next one.
    if (board_ && !paused) board_->hold(false);
    clock_.set_paused(paused);
    if (board_ && paused) board_->hold(true);
    std::fprintf(stderr, paused ? "goodenough: paused (P or Pause plays on)\n" : "goodenough: playing on\n");
}

void sdl_desktop::change_volume(int step) {
    if (board_) {
        std::fprintf(stderr, "goodenough: the OPL2 board's volume is set on the board\n");
        return;
    }
    if (!stream_ || !audio_) {
        std::fprintf(stderr, "goodenough: playing without sound\n");
        return;
    }
    if (step == 0) {
        muted_ = !muted_;
    } else {
        muted_ = false;
        volume_ = std::clamp(volume_ + step, 0, volume_steps);
    }
    stream_->set_volume(muted_ ? 0 : volume_ * 256 / volume_steps);
    if (muted_) std::fprintf(stderr, "goodenough: sound muted (M unmutes)\n");
    else std::fprintf(stderr, "goodenough: volume %d%%\n", volume_ * 100 / volume_steps);
}

// The show's last text screen, the farewell, stays in the window until a
// key is pressed or a few seconds pass, as it stays on a PC's screen.
void sdl_desktop::farewell() {
    if (!renderer_ || !show_started_ || farewell_ns_ <= 0 || quit_requested() || !scanout_is_text(*screen_)) return;
    std::fflush(stdout);  // the line is on the console while the window shows it
    dirty_ = true;
    keys_pushed_ = 0;
    key_pressed_ = false;
    dwell(refresh_.now_ns() + farewell_ns_, [this] { return key_pressed_ || keys_pushed_ > 0; });
}

}  // namespace

std::unique_ptr<host> make_desktop_host(const desktop_options& options, const vga_state& screen, std::string& error) {
    auto desktop = std::make_unique<sdl_desktop>(screen);
    if (!desktop->open(options, error)) return nullptr;
    return desktop;
}
