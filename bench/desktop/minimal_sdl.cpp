// The least a window player of a 320 x 200 palette screen can do, as the
// yardstick of the player's own processor time and memory: every refresh
// of 70.086 Hz it draws a changing 8-bit frame, looks it up through a
// changing 256-colour palette into a streaming texture, and presents it
// stretched to the window, with the renderer SDL picks (or the one
// SDL_RENDER_DRIVER names).
//
// usage: minimal_sdl WIDTH HEIGHT SECONDS [fullscreen]

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: minimal_sdl WIDTH HEIGHT SECONDS [fullscreen]\n");
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    const double seconds = std::atof(argv[3]);
    const bool fullscreen = argc > 4 && std::strcmp(argv[4], "fullscreen") == 0;
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "minimal_sdl: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("minimal_sdl", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture =
        renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 200)
                 : nullptr;
    if (!texture) {
        std::fprintf(stderr, "minimal_sdl: %s\n", SDL_GetError());
        return 1;
    }
    SDL_RendererInfo info;
    SDL_GetRendererInfo(renderer, &info);
    std::fprintf(stderr, "minimal_sdl: renderer %s\n", info.name);

    std::vector<uint8_t> frame(320 * 200);
    uint32_t palette[256];
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t k = 0;; ++k) {
        const auto due = start + std::chrono::nanoseconds(static_cast<int64_t>(k * 1796000000000ull / 125875));
        if (std::chrono::duration<double>(due - start).count() > seconds) break;
        std::this_thread::sleep_until(due);
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        for (int i = 0; i < 256; ++i) {
            const uint32_t v = static_cast<uint32_t>((i + k) & 255);
            palette[i] = 0xFF000000u | v << 16 | (255 - v) << 8 | ((v * 3) & 255);
        }
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) frame[y * 320 + x] = static_cast<uint8_t>((x ^ y) + k);
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
            for (int y = 0; y < 200; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
                for (int x = 0; x < 320; ++x) row[x] = palette[frame[y * 320 + x]];
            }
            SDL_UnlockTexture(texture);
        }
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
