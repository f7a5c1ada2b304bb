#pragma once
// Runs the real goodenough binary (GOODENOUGH_BINARY, set by the test's
// build) in a directory, as a user would, and keeps its console log, its
// error stream and its exit code. A cross build's binary is started through
// the target's emulator (binary_emulator.h).

#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "binary_emulator.h"

namespace test_support {

// The program's command line up to its own arguments: the emulator's words,
// if any, then the binary.
inline std::vector<std::string> binary_command() {
    std::vector<std::string> words = {GOODENOUGH_EMULATOR_WORDS};
    words.emplace_back(GOODENOUGH_BINARY);
    return words;
}

// The same for a shell, each word quoted.
inline std::string binary_shell_command() {
    std::string line;
    for (const std::string& word : binary_command()) line += (line.empty() ? "'" : " '") + word + "'";
    return line;
}

struct run_result {
    int code = -1;    // exit code; -1 when the process did not exit normally
    std::string out;  // standard output: the show's console log
    std::string err;  // the error stream
};

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `args` is appended to the command line as it stands (quote paths in it).
// Tests run side by side, often in the same directory: each run keeps its
// output in files of its own.
inline run_result run_binary(const std::filesystem::path& dir, const std::string& args) {
    static int runs = 0;
    const std::string stem = "goodenough_run_" + std::to_string(getpid()) + "_" + std::to_string(++runs);
    const std::filesystem::path out = std::filesystem::temp_directory_path() / (stem + ".out");
    const std::filesystem::path err = std::filesystem::temp_directory_path() / (stem + ".err");
    const std::string command = "cd '" + dir.string() + "' && " + binary_shell_command() + " " + args + " >'" +
                                out.string() + "' 2>'" + err.string() + "'";
    run_result r;
    const int status = std::system(command.c_str());
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return r;
}

}  // namespace test_support
