/*
 * Keeps extended-memory blocks on the heap and answers for them as an XMS driver would. The public
 * functions call the internal driver operations, which hand back register-like results; the
 * wrappers copy the status into the global BL_Info and turn the rest into a return value. Block
 * table, free-memory count and handle counter live in one shared object. XMS_Install must succeed
 * before xms_free_handles can give a count, because that query needs the layer's own block.
 */
#include "platform/xms.h"

#include <cstring>
#include <map>
#include <memory>

#include "common/fatal.h"
#include "platform/vga.h"

uint8_t BL_Info = 0;
uint16_t xms_own_handle = 0;

namespace {

// XMS error codes, as the XMS driver standard numbers them.
constexpr uint8_t xms_ok = 0x00;
constexpr uint8_t err_no_memory = 0xA0;
constexpr uint8_t err_no_handles = 0xA1;
constexpr uint8_t err_bad_handle = 0xA2;
constexpr uint8_t err_bad_source_handle = 0xA3;
constexpr uint8_t err_bad_source_offset = 0xA4;
constexpr uint8_t err_bad_dest_handle = 0xA5;
constexpr uint8_t err_bad_dest_offset = 0xA6;
constexpr uint8_t err_bad_length = 0xA7;

struct block {
    uint32_t kb;
    std::unique_ptr<uint8_t[]> bytes;
};

struct simulated_driver {
    bool present = true;
    uint16_t version = 0x0300;
    // Falls by a block's size on allocation and rises by the same amount on free, so it has to
    // change together with `blocks`.
    uint32_t free_kb = 15360;
    uint16_t handles_total = 32;
    std::map<uint16_t, block> blocks;
    uint16_t next_handle = 1;
} driver;

// `ax` is 1 on success and 0 on failure, `dx` carries a new handle, and `bl` holds the error code.
struct driver_result {
    uint16_t ax;
    uint16_t dx;
    uint8_t bl;
};

// The move record the layer fills for every copy; a conventional-memory
// address is a plain pointer here.
struct move_record {
    uint32_t length;
    // Handle 0 selects the plain pointer and ignores the offset; any other handle selects a block
    // and the offset into it.
    uint16_t source_handle;
    const uint8_t* source_address;
    uint32_t source_offset;
    uint16_t dest_handle;
    uint8_t* dest_address;
    uint32_t dest_offset;
} xms_move_record;

driver_result fail(uint8_t code) { return {0, 0, code}; }

driver_result driver_alloc(uint16_t kb) {
    // The handle table is checked before memory, so a request that fails both reports A1h.
    if (driver.blocks.size() >= driver.handles_total) return fail(err_no_handles);
    if (kb > driver.free_kb) return fail(err_no_memory);
    uint16_t handle = driver.next_handle;
    while (handle == 0 || driver.blocks.count(handle)) ++handle;
    driver.next_handle = static_cast<uint16_t>(handle + 1);
    // The block starts zero-filled. Its extra byte lies beyond the size that moves are checked
    // against.
    block b{kb, std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size_t{kb} * 1024 + 1]())};
    if (!b.bytes) return fail(err_no_memory);
    driver.free_kb -= kb;
    driver.blocks.emplace(handle, std::move(b));
    return {1, handle, xms_ok};
}

driver_result driver_free(uint16_t handle) {
    auto it = driver.blocks.find(handle);
    if (it == driver.blocks.end()) return fail(err_bad_handle);
    driver.free_kb += it->second.kb;
    driver.blocks.erase(it);
    return {1, 0, xms_ok};
}

// The source bytes of a move out of a block, checked as the driver checks
// them (the length's evenness first).
driver_result source_bytes(uint16_t handle, uint32_t offset, uint32_t length, const uint8_t** from) {
    if (length & 1) return fail(err_bad_length);
    auto it = driver.blocks.find(handle);
    if (it == driver.blocks.end()) return fail(err_bad_source_handle);
    const uint64_t size = uint64_t{it->second.kb} * 1024;
    if (offset > size) return fail(err_bad_source_offset);
    // The sum is taken in 64 bits so that it cannot wrap. In a 1 KB block, offset 1000 with length
    // 24 ends at 1024 and passes; length 26 gives A7h.
    if (offset + uint64_t{length} > size) return fail(err_bad_length);
    *from = it->second.bytes.get() + offset;
    return {1, 0, xms_ok};
}

driver_result driver_move(const move_record& m) {
    if (m.length & 1) return fail(err_bad_length);
    const uint8_t* from = m.source_address;
    uint8_t* to = m.dest_address;
    if (m.source_handle != 0) {
        const driver_result r = source_bytes(m.source_handle, m.source_offset, m.length, &from);
        if (!r.ax) return r;
    }
    if (m.dest_handle != 0) {
        auto it = driver.blocks.find(m.dest_handle);
        if (it == driver.blocks.end()) return fail(err_bad_dest_handle);
        const uint64_t size = uint64_t{it->second.kb} * 1024;
        if (m.dest_offset > size) return fail(err_bad_dest_offset);
        if (m.dest_offset + uint64_t{m.length} > size) return fail(err_bad_length);
        to = it->second.bytes.get() + m.dest_offset;
    }
    // Only a null caller pointer can get here, as block addresses were filled in above; it fails
    // even for length 0.
    if (!from) return fail(err_bad_source_offset);
    if (!to) return fail(err_bad_dest_offset);
    // The ranges may overlap, for instance when a pointer from xms_view is put back into its own
    // block.
    if (m.length) std::memmove(to, from, m.length);
    return {1, 0, xms_ok};
}

}  // namespace

void xms_simulate(uint32_t free_kb, uint16_t handles) {
    // Frees every block, so earlier handles and views become invalid.
    driver.blocks.clear();
    driver.present = free_kb != 0;
    driver.free_kb = free_kb;
    driver.handles_total = handles;
    driver.next_handle = 1;
    BL_Info = 0;
    xms_own_handle = 0;
}

void xms_reset() {
    driver = simulated_driver{};
    BL_Info = 0;
    xms_own_handle = 0;
}

int16_t XMS_Install() {
    // Interrupt 2Fh, AX = 4300h: AL comes back 80h when a driver answers;
    // with nothing installed AL keeps its 00h.
    BL_Info = driver.present ? 0x80 : 0x00;
    if (BL_Info != 0x80) return 0;
    if (driver.version < 0x0200) return 0;
    // This 1 KB block takes one handle and 1 KB from the free count: 15360 becomes 15359.
    xms_own_handle = xms_alloc(1);
    return xms_own_handle != 0 ? 1 : 0;
}

int16_t XMS_Destall() { return xms_free(xms_own_handle); }

uint16_t xms_free_handles() {
    if (!driver.blocks.count(xms_own_handle)) {
        BL_Info = err_bad_handle;
        return 0;
    }
    // On success BL_Info carries the count, not an error code: 32 handles with one block held give
    // 31.
    BL_Info = static_cast<uint8_t>(driver.handles_total - driver.blocks.size());
    return BL_Info;
}

uint16_t xms_query_free() {
    // Function 08h: DX = total free KB, BL = A0h when none is left.
    BL_Info = driver.free_kb ? xms_ok : err_no_memory;
    // Capped rather than truncated: 70000 KB reports 65535, where a bare cast would give 4464.
    return static_cast<uint16_t>(driver.free_kb > 0xFFFF ? 0xFFFF : driver.free_kb);
}

uint16_t xms_alloc(uint16_t kb) {
    const driver_result r = driver_alloc(kb);
    BL_Info = r.bl;
    // Zero can signal failure because driver_alloc skips it as a handle.
    return r.ax ? r.dx : 0;
}

int16_t xms_free(uint16_t handle) {
    const driver_result r = driver_free(handle);
    BL_Info = r.bl;
    return static_cast<int16_t>(r.ax);
}

int16_t xms_put(uint16_t handle, const void* source, uint32_t length) {
    // Both offsets are 0, so a put always writes from the start of the block.
    xms_move_record = {length, 0, static_cast<const uint8_t*>(source), 0, handle, nullptr, 0};
    const driver_result r = driver_move(xms_move_record);
    BL_Info = r.bl;
    return static_cast<int16_t>(r.ax);
}

int16_t xms_get(void* destination, uint16_t handle, uint32_t length) {
    xms_move_record = {length, handle, nullptr, 0, 0, static_cast<uint8_t*>(destination), 0};
    const driver_result r = driver_move(xms_move_record);
    BL_Info = r.bl;
    return static_cast<int16_t>(r.ax);
}

const uint8_t* xms_view(uint16_t handle, uint32_t length) {
    const uint8_t* from = nullptr;
    const driver_result r = source_bytes(handle, 0, length, &from);
    BL_Info = r.bl;
    // A zero length yields null with BL_Info at 0, so null alone does not prove an error.
    return r.ax && length ? from : nullptr;
}

void xms_fatal(const char* message) {
    console_printf("%s", message);
    console_printf(". error type: BL_Info=%x", BL_Info);
    exit_process(1);
}
