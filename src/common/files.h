#pragma once
// Opening the files that come from outside, and writing the ones we make.
//
// A data file may be anything a name can point at: a FIFO that blocks an
// fopen() for ever, a device that never ends, a directory. Readers take only
// regular files, opened so the open itself cannot block.
//
// An output file is written under a temporary name beside its final one and
// renamed into place only when every write and the close succeeded, so a
// full disk or a size limit never leaves a short file under the name the
// user gave. A name that is a symbolic link puts the file where the link
// points, the link kept. Names that are not regular files (a terminal,
// /dev/null, a FIFO) are written as they stand.

#include <cstdio>
#include <string>

// The regular file `name` opened for reading in binary mode, or null with
// `why` (when given) saying what stood in the way. errno is left as the
// failure set it (EISDIR for a directory, EINVAL for another special file).
std::FILE* open_regular_file(const char* name, std::string* why = nullptr);

// A name with its control characters escaped (\n, \t, \r, \e, \\, \xNN
// for the other C0 and C1 controls and for bytes that are not well-formed
// UTF-8), so a name read from a file cannot move the cursor or retitle the
// terminal. Printable ASCII and UTF-8 text stay as they are.
std::string printable_name(const char* name);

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
    int held_ = -1;  // a FIFO's write end, kept open while the output is made
    void release();
};

// `name` against the current directory as it is now (unchanged when that
// cannot be found): outputs are named before the show changes into its data
// directory.
std::string absolute_name(const std::string& name);

// "NAME: reason" for the last failed call.
std::string file_error(const std::string& name);

// The one output a subcommand is making, so a signal handler can remove it
// (unlink is safe there). Null or empty: none.
void set_partial_output(const char* path);
void remove_partial_output();
