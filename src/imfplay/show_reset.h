#pragma once
// Everything the show keeps from one frame to the next back to its
// program-start value, so a second show in the same process plays as the
// first did. Call it before anything has run or after a show has shut down:
// it releases nothing (the shutdown has released the show's buffers, pool
// blocks and models) and leaves the host's back ends and the frame
// observer's hook to their owners.
void show_reset();
