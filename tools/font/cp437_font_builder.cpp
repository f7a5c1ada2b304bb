// Builds the desktop's 8 x 8 code page 437 font from Linux console fonts.
//
// Usage: cp437_font_builder OUT.cpp FONT.psf[.gz]...
//
// Each console font carries a table of the Unicode characters its glyphs
// draw. For every one of the 256 codes the first font (in the order given)
// that has a glyph for the code's character supplies it; the few characters
// none of them draws come from the small table of glyphs drawn here. The
// output is a C++ source defining cp437_font, cp437_unicode and
// cp437_glyph_origin (see src/host/cp437_font.h).

#include <zlib.h>

#include "host/cp437_font.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The character each code draws, as the PC shows it: the control codes have
// pictures, 0x7F is a house, the upper half is the code page's own set.
const uint16_t cp437_to_unicode[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A,
    0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190,
    0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029,
    0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045,
    0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061,
    0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D,
    0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C,
    0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564,
    0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Each row is a string of eight characters in which '#' sets a pixel, so the shapes can be read in
// the source; parse_rows turns them into the one-byte rows the fonts use.
struct drawn_glyph {
    uint16_t unicode;
    const char* rows[8];
};

// Characters the Debian console fonts do not draw at 8 x 8, in their style:
// two-pixel strokes in the left six columns.
const drawn_glyph drawn_glyphs[] = {
    {0x20A7, {"###.....", "#..#....", "#..#.#..", "###.###.", "#....#..", "#....#.#", "#.....#.", "........"}},
    {0x2310, {"........", "........", "........", "######..", "##......", "##......", "........", "........"}},
    {0x221E, {"........", "........", ".##..##.", "#..##..#", "#..##..#", ".##..##.", "........", "........"}},
    {0x2229, {"........", ".####...", "##..##..", "##..##..", "##..##..", "##..##..", "##..##..", "........"}},
    {0x2261, {"........", "######..", "........", "######..", "........", "######..", "........", "........"}},
};

// What parse_psf fills for one file. The values in glyph_of are indices into glyphs, so the two
// must change together; height stays 0 until a header has been read.
struct console_font {
    std::string path;
    unsigned height = 0;
    std::vector<std::vector<uint8_t>> glyphs;  // one byte per row
    std::map<uint32_t, size_t> glyph_of;       // Unicode character -> glyph
};

// Appends the unpacked content to bytes and returns false if the file can't be opened or a read
// fails. After a failed read, bytes may still hold the part that came before it.
bool read_whole(const std::string& path, std::vector<uint8_t>& bytes) {
    gzFile f = gzopen(path.c_str(), "rb");  // reads plain files as they are
    if (!f) return false;
    uint8_t buffer[65536];
    int n;
    while ((n = gzread(f, buffer, sizeof buffer)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    // gzread gives 0 at the end of the data and a negative number on an error, so the value that
    // ended the loop tells the two apart.
    const bool ok = n == 0;
    gzclose(f);
    return ok;
}

// There is no bounds check: the caller must know that b[at + 3] exists. The top byte is cast
// because a uint8_t promotes to int, where a value of 0x80 or more shifted by 24 would run into
// the sign bit.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Decodes one UTF-8 sequence at b[at..end); 0 on a malformed one.
size_t utf8_decode(const std::vector<uint8_t>& b, size_t at, size_t end, uint32_t& cp) {
    const uint8_t lead = b[at];
    // The high bits of the lead byte give the length: 110 means two bytes, 1110 three, 11110 four.
    // A stray continuation byte (10 at the top) matches none of them and yields 0.
    size_t len = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (len == 0 || at + len > end) return 0;
    // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four. E2 98 BA, for example, starts as 0x2, becomes 0x98 after the second byte and
    // 0x263A after the third.
    cp = len == 1 ? lead : lead & (0x7F >> len);
    for (size_t i = 1; i < len; ++i) {
        if ((b[at + i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b[at + i] & 0x3F);
    }
    return len;
}

// PSF version 1 and 2, each with its Unicode table; fonts wider than eight
// pixels or without a table are refused.
bool parse_psf(console_font& font, const std::vector<uint8_t>& b, std::string& error) {
    size_t count = 0, bytes_per_glyph = 0, table = 0;
    bool psf2 = false;
    // Version 1 has a four-byte header: two magic bytes, the mode and the height. Its glyphs are
    // always eight pixels wide, so a glyph has as many bytes as rows; 256 glyphs of height 8 put
    // the table at 4 + 2048 = 2052.
    if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
        const uint8_t mode = b[2];
        if (!(mode & 0x02)) {
            error = "no Unicode table";
            return false;
        }
        count = (mode & 0x01) ? 512 : 256;
        font.height = b[3];
        bytes_per_glyph = font.height;
        table = 4 + count * bytes_per_glyph;
    } else if (b.size() >= 32 && le32(b, 0) == 0x864AB572u) {
        const uint32_t header = le32(b, 8), flags = le32(b, 12), width = le32(b, 28);
        count = le32(b, 16);
        bytes_per_glyph = le32(b, 20);
        font.height = le32(b, 24);
        if (!(flags & 1)) {
            error = "no Unicode table";
            return false;
        }
        // A row of up to eight pixels takes one byte, so the glyph size has to equal the height;
        // the rest of the program relies on one byte per row.
        if (width > 8 || bytes_per_glyph != font.height) {
            error = "not eight pixels wide";
            return false;
        }
        table = header + count * bytes_per_glyph;
        psf2 = true;
        if (header > b.size()) {
            error = "truncated";
            return false;
        }
    } else {
        error = "not a PSF font";
        return false;
    }
    // The table follows the bitmaps, so a table offset within the file means that the copies below
    // stay inside b.
    if (count == 0 || count > 65536 || table > b.size()) {
        error = "truncated";
        return false;
    }
    // Steps back from the table to the first bitmap, which works for both versions: offset 4 in
    // version 1, the header size in version 2.
    const size_t first = table - count * bytes_per_glyph;
    for (size_t g = 0; g < count; ++g)
        font.glyphs.emplace_back(b.begin() + first + g * bytes_per_glyph,
                                 b.begin() + first + (g + 1) * bytes_per_glyph);

    size_t at = table;
    // The table has one run of entries per glyph, in glyph order, each closed by a terminator. If
    // the data ends early, the remaining glyphs simply get no characters.
    for (size_t g = 0; g < count && at < b.size(); ++g) {
        if (!psf2) {
            // 16-bit entries; 0xFFFE starts a combining sequence, 0xFFFF ends the glyph
            bool in_sequence = false;
            while (at + 2 <= b.size()) {
                const uint32_t u = b[at] | (b[at + 1] << 8);
                at += 2;
                if (u == 0xFFFF) break;
                if (u == 0xFFFE) {
                    in_sequence = true;
                    continue;
                }
                // emplace keeps an existing entry, so when two glyphs claim a character the
                // lower-numbered one wins. Entries after a sequence marker are skipped up to the
                // terminator, because there the glyph draws the combination and not each character
                // by itself.
                if (!in_sequence) font.glyph_of.emplace(u, g);
            }
        } else {
            bool in_sequence = false;
            while (at < b.size()) {
                // The bytes 0xFF and 0xFE never occur in UTF-8, so they can be tested for before
                // decoding without being mistaken for part of a character.
                if (b[at] == 0xFF) {
                    ++at;
                    break;
                }
                if (b[at] == 0xFE) {
                    ++at;
                    in_sequence = true;
                    continue;
                }
                uint32_t cp = 0;
                const size_t len = utf8_decode(b, at, b.size(), cp);
                if (len == 0) {
                    error = "bad Unicode table";
                    return false;
                }
                at += len;
                if (!in_sequence) font.glyph_of.emplace(cp, g);
            }
        }
    }
    return true;
}

// Returns false if a row isn't exactly eight characters long; out may then be partly filled.
bool parse_rows(const drawn_glyph& d, uint8_t out[8]) {
    for (int r = 0; r < 8; ++r) {
        if (std::strlen(d.rows[r]) != 8) return false;
        uint8_t bits = 0;
        // Column 0 goes to the top bit, as in the PSF bitmaps: "#..#.#.." becomes 0x94.
        for (int c = 0; c < 8; ++c) bits |= (d.rows[r][c] == '#') ? (0x80 >> c) : 0;
        out[r] = bits;
    }
    return true;
}

}  // namespace

// Works in three stages: load every font, find a glyph for every code, then write the source. A
// failure in the first two ends the run before any output file is opened. The exit status is 2 for
// wrong usage and 1 for other failures.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT.cpp FONT.psf[.gz]...\n", argv[0]);
        return 2;
    }
    std::vector<console_font> fonts;
    for (int i = 2; i < argc; ++i) {
        console_font font;
        font.path = argv[i];
        std::vector<uint8_t> bytes;
        std::string error;
        if (!read_whole(font.path, bytes)) error = "cannot read";
        else parse_psf(font, bytes, error);
        // The result of parse_psf needn't be looked at, as it sets error on each path that returns
        // false. The height test makes the eight-byte copy from a glyph further down valid.
        if (!error.empty() || font.height != 8) {
            std::fprintf(stderr, "cp437_font_builder: %s: %s\n", font.path.c_str(),
                         error.empty() ? "not eight pixels high" : error.c_str());
            return 1;
        }
        fonts.push_back(std::move(font));
    }

    uint8_t glyph[256][8] = {};
    // Where each code's glyph came from: -1 while none is found, an index into fonts, or
    // fonts.size() for one from drawn_glyphs.
    int origin[256];
    for (int code = 0; code < 256; ++code) {
        origin[code] = -1;
        const uint32_t u = cp437_to_unicode[code];
        // The search stops at the first hit, so the order on the command line is the order of
        // preference.
        for (size_t f = 0; f < fonts.size() && origin[code] < 0; ++f) {
            auto it = fonts[f].glyph_of.find(u);
            if (it == fonts[f].glyph_of.end()) continue;
            std::memcpy(glyph[code], fonts[f].glyphs[it->second].data(), 8);
            origin[code] = static_cast<int>(f);
        }
        if (origin[code] >= 0) continue;
        for (const auto& d : drawn_glyphs) {
            if (d.unicode != u) continue;
            if (!parse_rows(d, glyph[code])) {
                std::fprintf(stderr, "cp437_font_builder: bad drawn glyph U+%04X\n", u);
                return 1;
            }
            origin[code] = static_cast<int>(fonts.size());
        }
        // No code may be left out, not even 0x00, whose character is U+0000: some font must map it
        // or the build stops here.
        if (origin[code] < 0) {
            std::fprintf(stderr, "cp437_font_builder: no glyph for code 0x%02X (U+%04X)\n", code, u);
            return 1;
        }
    }

    const std::string out_path = argv[1];
    // The text goes to a temporary file that is renamed at the end, so a run that fails partway
    // doesn't leave a half-written source under the final name.
    const std::string temp_path = out_path + ".tmp";
    FILE* out = std::fopen(temp_path.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "cp437_font_builder: cannot write %s\n", temp_path.c_str());
        return 1;
    }
    std::fprintf(out, "// Generated by cp437_font_builder from:\n");
    for (const auto& f : fonts) std::fprintf(out, "//   %s\n", f.path.c_str());
    std::fprintf(out, "#include \"host/cp437_font.h\"\n\nconst uint8_t cp437_font[256][8] = {\n");
    for (int code = 0; code < 256; ++code) {
        std::fprintf(out, "    {");
        for (int r = 0; r < 8; ++r) std::fprintf(out, "0x%02X%s", glyph[code][r], r < 7 ? ", " : "");
        std::fprintf(out, "},  // 0x%02X\n", code);
    }
    std::fprintf(out, "};\n\nconst uint16_t cp437_unicode[256] = {\n");
    for (int code = 0; code < 256; ++code)
        std::fprintf(out, "%s0x%04X,%s", code % 8 == 0 ? "    " : " ", cp437_to_unicode[code],
                     code % 8 == 7 ? "\n" : "");
    std::fprintf(out, "};\n\nconst int8_t cp437_glyph_origin[256] = {\n");
    for (int code = 0; code < 256; ++code) {
        // The internal marker depends on how many fonts were given; the output uses the fixed
        // constant from the header instead.
        const int o = origin[code] == static_cast<int>(fonts.size()) ? cp437_drawn_here : origin[code];
        std::fprintf(out, "%s%d,%s", code % 16 == 0 ? "    " : " ", o, code % 16 == 15 ? "\n" : "");
    }
    std::fprintf(out, "};\n");
    // fclose flushes what is still buffered, so a full disk may show up only here. The rename is
    // tried only if the close succeeded.
    const bool written = std::fclose(out) == 0;
    if (!written || std::rename(temp_path.c_str(), out_path.c_str()) != 0) {
        std::fprintf(stderr, "cp437_font_builder: cannot write %s\n", out_path.c_str());
        return 1;
    }
    return 0;
}
