#pragma once
// Where the 4:3 picture goes in a window of any size, and how it is scaled
// there: the picture fills the window's width or height, centred, with
// black bars on the other sides, as a VGA monitor shows 320 x 200 and
// 640 x 400 stretched to its 4:3 tube.

struct screen_rect {
    int x, y, w, h;
};

// The largest 4:3 rectangle that fits the window, centred.
screen_rect letterbox_4x3(int window_w, int window_h);

// The sharp scaler (sharp bilinear): the source is first enlarged by the
// smallest whole factor that reaches the target (nearest neighbour, at
// least 1), then filtered linearly down to the exact target, so a filtered
// pixel blends at most two neighbours at the edges of source pixels: edges
// stay crisp, and no pixel row comes out taller than its neighbours.
// `limit` caps the enlarged size (the enlargement is done by the processor
// each frame, the exact fit by the renderer); below it the factor may fall
// short of the target.
int prescale_factor(int source, int target, int limit = 1 << 30);

// The window scale (multiple of 320 x 240) that fits the usable desktop area
// with some room for the window frame; at least 1.
int fitting_window_scale(int usable_w, int usable_h);
