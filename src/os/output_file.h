#pragma once
// The files we make.
//
// An output file is written under a temporary name beside its final one and
// renamed into place only when every write and the close succeeded, so a
// full disk or a size limit never leaves a short file under the name the
// user gave. A name that is a symbolic link puts the file where the link
// points, the link kept. Names that are not regular files (a terminal,
// /dev/null, a FIFO) are written as they stand.

#include <cstdint>
#include <string>

class output_file {
public:
    output_file() = default;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    ~output_file();

    // Creates the file to write `final_name` through. False with `error` set
    // ("NAME: reason").
    bool begin(const std::string& final_name, std::string& error);
    // The name to open for writing: the temporary one, or the final one
    // when that is not a regular file.
    const std::string& path() const { return writing_; }
    // The name as the user gave it, for messages.
    const std::string& final_name() const { return given_; }
    bool active() const { return !writing_.empty(); }
    // Renames the finished file into place. False with `error` set.
    bool commit(std::string& error);
    // Removes what was written (nothing is removed when the final name was
    // written directly).
    void abandon();

private:
    std::string given_;
    std::string final_;  // absolute
    std::string writing_;
    bool direct_ = false;
    int64_t held_ = -1;  // the system's handle of a FIFO's write end, kept open while the output is made
    void release();
};

// The one output a subcommand is making, so a handler of a request to end
// can remove it (os_handle_end_requests). Null or empty: none.
void set_partial_output(const char* path);
void remove_partial_output();
