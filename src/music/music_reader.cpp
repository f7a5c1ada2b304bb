#include "music/music_reader.h"

#include <cerrno>
#include <cstring>

#include "common/files.h"
#include "platform/vga.h"

music_file demo_music;

namespace {

// Decoder state of the DRO formats. It lives across calls (the bank stays
// selected until the next bank code) and, like the rest of the show's state,
// is zero when the program starts.
uint16_t dro_bank = 0;
uint8_t dro_codemap[256] = {};
uint8_t dro_short_delay_code = 0;
// The open has printed its own line for an unsupported DRO.
bool unsupported_said = false;
uint8_t dro_long_delay_code = 0;

// One byte of the stream, or -1 at the end of the file or on a read error.
int read_byte(std::FILE* stream) {
    const int c = std::fgetc(stream);
    return c == EOF ? -1 : c;
}

int16_t read_imf_event(std::FILE* stream, music_event& event) {
    uint8_t record[4];
    if (std::fread(record, 1, sizeof record, stream) != sizeof record) return -1;
    event.reg = record[0];
    event.value = record[1];
    event.delay = static_cast<uint16_t>(record[2] | record[3] << 8);
    return 1;
}

int16_t read_dro1_event(std::FILE* stream, music_event& event) {
    event = music_event{};
    const int code = read_byte(stream);
    if (code < 0) return -1;
    switch (code) {
        case 0x00: {
            const int d = read_byte(stream);
            if (d < 0) return -1;
            event.delay = static_cast<uint16_t>(d + 1);
            return 2;
        }
        case 0x01: {
            const int low = read_byte(stream);
            if (low < 0) return -1;
            const int high = read_byte(stream);
            if (high < 0) return -1;
            // 0xFFFF + 1 does not fit and becomes 0, as the 16-bit delay did.
            event.delay = static_cast<uint16_t>((high << 8 | low) + 1);
            return 2;
        }
        case 0x02: dro_bank = 0; return 0;
        case 0x03: dro_bank = 0x100; return 0;
        case 0x04: {
            // The escape for registers 0x00..0x04, whose numbers are codes:
            // register and value follow. Taking 0x04 as a code of its own
            // would decode the register as the next code and lose the
            // alignment of everything after it.
            const int reg = read_byte(stream);
            if (reg < 0) return -1;
            const int value = read_byte(stream);
            if (value < 0) return -1;
            event.reg = static_cast<uint16_t>(reg | dro_bank);
            event.value = static_cast<uint8_t>(value);
            return 1;
        }
        default: {
            const int value = read_byte(stream);
            if (value < 0) return -1;
            event.reg = static_cast<uint16_t>(code | dro_bank);
            event.value = static_cast<uint8_t>(value);
            return 1;
        }
    }
}

int16_t read_dro2_event(std::FILE* stream, music_event& event) {
    event = music_event{};
    const int code = read_byte(stream);
    if (code < 0) return -1;
    const int operand = read_byte(stream);
    if (operand < 0) return -1;
    // The short-delay code is tested first, so it wins when both codes are equal.
    if (code == dro_short_delay_code) {
        event.delay = static_cast<uint16_t>(operand + 1);
        return 2;
    }
    if (code == dro_long_delay_code) {
        // (255 + 1) * 256 does not fit and becomes 0.
        event.delay = static_cast<uint16_t>((operand + 1) << 8);
        return 2;
    }
    event.reg = static_cast<uint16_t>(dro_codemap[code & 0x7F] | ((code & 0x80) ? 0x100 : 0));
    event.value = static_cast<uint8_t>(operand);
    return 1;
}

// The header after "DBRAWOPL"; the stream stands at offset 8.
int16_t open_dro(music_file& file) {
    uint8_t version[4];
    const size_t got = std::fread(version, 1, sizeof version, file.stream);
    static const uint8_t dro1_version[4] = {0x00, 0x00, 0x01, 0x00};
    static const uint8_t dro2_version[4] = {0x02, 0x00, 0x00, 0x00};

    if (got == sizeof version && std::memcmp(version, dro1_version, 4) == 0) {
        uint8_t rest[12];  // offsets 12..23
        if (std::fread(rest, 1, sizeof rest, file.stream) != sizeof rest) return 0;
        // A one-byte hardware type leaves the first data bytes at 21..23;
        // a four-byte one is all zero there and the data follow at 24.
        if (rest[9] != 0 || rest[10] != 0 || rest[11] != 0) {
            if (std::fseek(file.stream, 21, SEEK_SET) != 0) return 0;
        }
        file.music_format = music_dro1;
        return 1;
    }
    if (got == sizeof version && std::memcmp(version, dro2_version, 4) == 0) {
        uint8_t rest[14];  // offsets 12..25
        if (std::fread(rest, 1, sizeof rest, file.stream) != sizeof rest) return 0;
        if (rest[9] != 0 || rest[10] != 0) {
            console_puts("unsupported DRO 2.0 flags!");
            unsupported_said = true;
            return 0;
        }
        dro_short_delay_code = rest[11];
        dro_long_delay_code = rest[12];
        const size_t map_length = rest[13];
        if (std::fread(dro_codemap, 1, map_length, file.stream) != map_length) return 0;
        file.music_format = music_dro2;
        return 1;
    }
    console_puts("unsupported DRO version!");
    unsupported_said = true;
    return 0;
}

}  // namespace

const char* music_format_line(int16_t format) {
    switch (format) {
        case music_imf0: return "IMF type 0 file";
        case music_imf1: return "IMF type 1 file";
        case music_dro1: return "DRO 1.0 file";
        default: return "DRO 2.0 file";
    }
}

namespace {

int16_t open_music(music_file& file, const char* name) {
    // Only a regular file: a FIFO would block the open, a device never ends.
    file.stream = open_regular_file(name, &file.open_failure);
    if (!file.stream) return 0;
    uint8_t signature[8];
    if (std::fread(signature, 1, 2, file.stream) != 2) return 0;
    if (signature[0] == 'D' && signature[1] == 'B') {
        if (std::fread(signature + 2, 1, 6, file.stream) == 6 && std::memcmp(signature, "DBRAWOPL", 8) == 0) {
            return open_dro(file);
        }
    }
    if (signature[0] == 0 && signature[1] == 0) {
        file.music_format = music_imf0;
        if (std::fseek(file.stream, 0, SEEK_SET) != 0) return 0;
    } else {
        // The length word of type 1 is skipped and never used: the records
        // run to the end of the file.
        file.music_format = music_imf1;
        if (std::fseek(file.stream, 2, SEEK_SET) != 0) return 0;
    }
    return 1;
}

}  // namespace

int16_t music_open(music_file& file, const char* name) {
    file.open_failure.clear();
    unsupported_said = false;
    const int16_t opened = open_music(file, name);
    if (opened || unsupported_said || !file.open_failure.empty()) return opened;
    file.open_failure = file.stream && std::ferror(file.stream) ? std::strerror(errno) : "it ends inside its header";
    return opened;
}

int16_t music_read_event(music_file& file, music_event& event) {
    if (!file.stream) return -1;
    switch (file.music_format) {
        case music_imf0:
        case music_imf1: return read_imf_event(file.stream, event);
        case music_dro1: return read_dro1_event(file.stream, event);
        case music_dro2: return read_dro2_event(file.stream, event);
        default: return -1;
    }
}

void music_close(music_file& file) {
    if (file.stream) std::fclose(file.stream);
    file.stream = nullptr;
}

void music_reader_reset() {
    dro_bank = 0;
    std::memset(dro_codemap, 0, sizeof dro_codemap);
    dro_short_delay_code = 0;
    dro_long_delay_code = 0;
}
