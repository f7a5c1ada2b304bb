/*
 * Finds a module on disk, checks it, opens it and returns its entry point; separately, opens
 * system libraries on first use. For a module the order is place, full read, image check, stamp,
 * and only then the dynamic loader, because opening a library can already run its initialisers. A
 * step that fails sets the error text and ends the search. A lazy_library does its work once under
 * a once_flag and keeps either a complete table of addresses or the reason for failing.
 */
#include "common/module_loader.h"

#include <cstring>
#include <string_view>

#include "common/fatal.h"
#include "os/files.h"
#include "os/modules.h"
#include "os/names.h"
#include "os/paths.h"

// The build names the library directory; a build of the portable sources
// alone (the browser's) loads no modules.
#ifndef GOODENOUGH_LIBDIR
#define GOODENOUGH_LIBDIR "lib"
#endif

namespace {

// Larger than any module the build makes; a file beyond it is not one.
constexpr int64_t max_module_bytes = int64_t{1} << 30;

// On failure `why` holds the reason, and `bytes` may be left partly filled, so the caller must not
// use it then.
bool read_module(const std::string& path, std::vector<unsigned char>& bytes, std::string& why) {
    std::FILE* in = os_open_regular_file(path.c_str(), &why);
    if (!in) return false;
    const os_file_status status = os_status(path);
    if (status.size > max_module_bytes) {
        std::fclose(in);
        why = "too large to be a module";
        return false;
    }
    bytes.resize(static_cast<size_t>(status.size));
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
    // The length came from a separate look at the path. A file that has shrunk since gives a short
    // count, and one that has grown still has a byte where fgetc expects the end.
    const bool whole = got == bytes.size() && std::fgetc(in) == EOF && !std::ferror(in);
    std::fclose(in);
    if (!whole) why = "changed or unreadable while it was read";
    return whole;
}

// What stamp the bytes carry instead, for the message.
std::string stamp_found(const std::vector<unsigned char>& bytes, const char* stamp) {
    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The prefix runs through the colon and the blank after it: in "goodenough module stamp: " the
    // colon is at index 23, so 25 characters are compared. A stamp without a colon would break
    // this.
    const std::string_view prefix(stamp, std::strchr(stamp, ':') - stamp + 2);
    const size_t at = all.find(prefix);
    if (at == std::string_view::npos) return "no stamp";
    const size_t end = all.find('\0', at);
    // Without a closing NUL, `end` is npos and the difference is huge; the limit of 80 then keeps
    // the message short.
    const std::string found(all.substr(at + prefix.size(), std::min<size_t>(end - at - prefix.size(), 80)));
    return "stamp \"" + printable_name(found.c_str()) + "\"";
}

}  // namespace

void* load_module_entry(const char* name, const char* entry, const char* stamp, std::string& error) {
    const std::string file = std::string(name) + os_module_suffix();
    const std::string exe_dir = os_executable_directory();
    if (exe_dir.empty()) {
        error = file + ": the program cannot tell where it is installed";
        return nullptr;
    }
    for (const std::string& dir : {exe_dir + "/../" GOODENOUGH_LIBDIR "/goodenough", exe_dir}) {
        const std::string path = dir + "/" + file;
        const std::string shown = printable_name(path.c_str());
        const os_file_status status = os_status(path);
        // Only a missing file moves the search on to the next directory. Anything else found under
        // the name decides the outcome, so a bad module in the first place is reported, not passed
        // over for one beside the program.
        if (status.kind == os_file_kind::missing) continue;
        if (status.kind != os_file_kind::regular) {
            error = shown + (status.kind == os_file_kind::directory ? ": is a directory" : ": not a regular file");
            return nullptr;
        }
        std::vector<unsigned char> bytes;
        std::string why;
        if (!os_trusted_module_place(path, why)) {
            error = shown + ": " + printable_name(why.c_str());
            return nullptr;
        }
        if (!read_module(path, bytes, why)) {
            error = shown + ": " + why;
            return nullptr;
        }
        if (!os_check_module_image(bytes.data(), bytes.size(), why)) {
            error = shown + ": " + why;
            return nullptr;
        }
        // With its terminating NUL, so a longer layout number does not match.
        const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (all.find(std::string_view(stamp, std::strlen(stamp) + 1)) == std::string_view::npos) {
            const std::string wanted = std::strchr(stamp, ':') + 2;
            error = shown + ": not this version's module (" + stamp_found(bytes, stamp) + ", this program needs \"" +
                    wanted + "\")";
            return nullptr;
        }
        void* handle = os_open_module(path, why);
        if (!handle) {
            error = printable_name(why.c_str());
            return nullptr;
        }
        // The handle is not kept on success, so the module stays loaded and its functions remain
        // valid. It is closed only when the entry is absent.
        if (void* found = os_find_symbol(handle, entry)) return found;
        os_close_library(handle);
        error = shown + ": has no entry " + entry;
        return nullptr;
    }
    error = file + " is not installed (looked for in " + printable_name(exe_dir.c_str()) +
            "/../" GOODENOUGH_LIBDIR "/goodenough and beside the program)";
    return nullptr;
}

// Threads that arrive during the first call wait for it and then see its result. A failure is
// final too: later calls do not try again.
bool lazy_library::available() {
    std::call_once(opened, [this] {
        std::string why;
        void* opened_library = os_open_system_library(soname, why);
        if (!opened_library) {
            failure = std::string("cannot load ") + soname + ": " + why;
            return;
        }
        for (size_t i = 0; i < names.size(); ++i) {
            addresses[i] = os_find_symbol(opened_library, names[i]);
            if (!addresses[i]) {
                failure = std::string("cannot use ") + soname + ": it has no " + names[i] +
                          " (not the library this program was built for)";
                os_close_library(opened_library);
                return;
            }
        }
        // Set last, after every name has an address, so a non-null handle means the whole table
        // can be used. After a failure some addresses may still be filled in, which is why
        // function() asks available() first.
        handle = opened_library;
    });
    return handle != nullptr;
}

// names and addresses run in parallel, so the index of the matching name is the index of its
// address.
void* lazy_library::function(const char* name) {
    if (available())
        for (size_t i = 0; i < names.size(); ++i)
            if (std::strcmp(names[i], name) == 0) return addresses[i];
    fatal_error("%s: %s is not among the functions looked up\n", soname, name);
}
