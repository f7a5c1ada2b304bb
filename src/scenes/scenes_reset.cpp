/*
 * Fans out to each module's own reset; the show_state_reset() globals are not touched here.
 */
#include "scenes/painter.h"
#include "scenes/scene7_state.h"
#include "scenes/scene_state.h"
#include "scenes/scenes.h"
#include "scenes/toolkit.h"

void scenes_reset() {
    toolkit_reset();
    scene12_reset();
    scene34_reset();
    scene7_reset();
    scene8_reset();
    painter_reset();
}
