#pragma once
// The shape every host of the show has (headless, desktop window, browser):
// it supplies the back ends the show runs on, stops them in one call, and
// says how far its display clock has got. main, the frame observer and the
// exit hook know a host only through this.

#include <cstdint>

#include "platform/backend.h"
#include "platform/frame_moment.h"

class host {
public:
    virtual ~host() = default;
    // The display, keyboard, tick clock and sound chip the show is to use;
    // the same each time it is asked.
    virtual platform_backends backends() = 0;
    // Stops the tick clock first, then the sound (everything rendered is
    // delivered), then closes what the host opened. Safe to call twice and
    // from the exit hook.
    virtual void stop() = 0;
    // Refreshes of the display clock since the tick clock started, or
    // refresh_unknown when the host does not count them.
    virtual uint64_t refreshes() const = 0;
};
