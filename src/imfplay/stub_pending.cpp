// Placeholders until the loading plan and the model conversion land.
#include "imfplay/loading_plan.h"
#include "imfplay/model.h"
#include "common/fatal.h"
#include "platform/vga.h"
void allocate_pool() {}
void load_models() { console_printf("failed to load & conv 3d model\n"); exit_process(255); }
void allocate_core_buffers() {}
void load_pictures() {}
void release_pool() {}
void release_core_buffers() {}
