#pragma once
// The plan by which every data file is read once at start-up.

// Step 9: the eighteen extended-memory blocks, in order.
void allocate_pool();
// Step 11: both models; on failure prints "failed to load & conv 3d model"
// and ends with exit code 255.
void load_models();
// Step 12: "allocating coremem", the four palettes, image buffer A and fb.
void allocate_core_buffers();
// Step 13: "loading pcx...", the sixteen pictures into their blocks.
void load_pictures();
// Shutdown: free every block of the pool (then the caller does XMS_Destall).
void release_pool();
// Shutdown: fb, vga_buffer, the palettes and both models' arrays.
void release_core_buffers();
