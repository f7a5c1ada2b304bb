#pragma once
// The files we make.
//
// An output file is written under a temporary name beside its final one and
// put in place only when every write and the close succeeded, so a full
// disk, a size limit or a run that ends early never leaves a short file
// under the name the user gave, and an earlier file there stays as it was
// until then.
//
// The name is checked at the start as a plain open for writing would check
// it (permission, the kernel's rules for links in shared directories, link
// loops), and a replacement that the end could not make (a file of another
// user in a sticky directory) is refused then too. A replaced file keeps
// its permission bits (and, for root, its owner); a name with several hard
// links is written in place at the end, so every link sees the new file. A
// name that is a symbolic link puts the file where the link points, the
// link kept. Names that are not regular files (a terminal, /dev/null, a
// FIFO) are written as they stand.

#include <cstdint>
#include <cstdio>
#include <string>

class output_file {
public:
    output_file() = default;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    ~output_file();

    // Creates the file to write `final_name` through. False with `error` set
    // ("NAME: reason", the name printable).
    bool begin(const std::string& final_name, std::string& error);
    // The name to open for writing: the temporary one, or the final one
    // when that is not a regular file. For writers that can only take a
    // name; the others use open_descriptor or open_stream.
    const std::string& path() const { return writing_; }
    // The name as the user gave it.
    const std::string& final_name() const { return given_; }
    bool active() const { return !writing_.empty(); }
    // A new descriptor (of the C library's kind) for writing the file from
    // its start, the caller's to close; -1 with `error` set.
    int open_descriptor(std::string& error);
    // The same as a binary stream; null with `error` set.
    std::FILE* open_stream(std::string& error);
    // Puts the finished file in place. False with `error` set (the
    // temporary file is then removed).
    bool commit(std::string& error);
    // Removes what was written (nothing is removed when the final name was
    // written directly).
    void abandon();

private:
    std::string given_;
    std::string final_;  // absolute, links resolved
    std::string writing_;
    bool direct_ = false;
    bool in_place_ = false;       // the final file is rewritten rather than replaced
    int64_t held_ = -1;           // the final file as the start opened it (a FIFO's write end, a file written in place)
    int64_t temporary_ = -1;      // the temporary file, open until the end
    int64_t replaced_mode_ = -1;  // the permission bits of the file replaced
    int64_t replaced_owner_ = -1, replaced_group_ = -1;
    void release();
};

// The one output a subcommand is making, so a handler of a request to end
// can remove it (os_handle_end_requests). Null or empty: none.
void set_partial_output(const char* path);
void remove_partial_output();
