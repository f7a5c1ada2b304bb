#pragma once
// Extended-memory storage: the thin layer over an XMS driver. On this
// platform the "driver" is a store of heap blocks with a simulated amount of
// free memory and a simulated handle table; the layer above it keeps the
// driver's calling conventions, error codes and messages.

#include <cstdint>

// Configure the simulated driver before XMS_Install: free extended memory in
// KB (0 = no driver installed at all) and the number of handles it has.
void xms_simulate(uint32_t free_kb, uint16_t handles = 32);
// The driver as the program finds it at start: 15360 KB free, 32 handles,
// no block held.
void xms_reset();

int16_t XMS_Install();
int16_t XMS_Destall();
uint16_t xms_free_handles();
uint16_t xms_query_free();
uint16_t xms_alloc(uint16_t kb);
int16_t xms_free(uint16_t handle);
int16_t xms_put(uint16_t handle, const void* source, uint32_t length);
int16_t xms_get(void* destination, uint16_t handle, uint32_t length);
// The first `length` bytes of a block where they lie, for reading without a
// copy: what xms_get would copy, checked as it checks (BL_Info as it leaves
// it). Null where xms_get would fail (or copy nothing). Valid until the
// block is written or freed.
const uint8_t* xms_view(uint16_t handle, uint32_t length);
// Prints the message, ". error type: BL_Info=%x", and ends with exit code 1.
[[noreturn]] void xms_fatal(const char* message);

// Layer state, visible for tests.
extern uint8_t BL_Info;
extern uint16_t xms_own_handle;
