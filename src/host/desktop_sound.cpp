// The desktop's sound device: its stream of the chip's samples runs the
// tick clock; the timer clock takes over when there is no device or it goes
// away.

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/sdl_desktop.h"
#include "music/opl_emulator.h"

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
