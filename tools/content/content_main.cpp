// ge_content: writes every data file of the show into one directory, and
// on request PNG previews of the pictures as the scenes show them.

#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "content.h"

namespace {

// Stops at the first failure and leaves the files already written in place. The directory must
// exist, as fopen does not create it.
bool write_all(const std::string& dir, const std::vector<content_file>& files) {
    for (const content_file& f : files) {
        std::string path = dir + "/" + f.name;
        // Binary mode keeps newline bytes from being translated on Windows.
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) {
            std::fprintf(stderr, "ge_content: cannot write %s\n", path.c_str());
            return false;
        }
        bool ok = std::fwrite(f.bytes.data(), 1, f.bytes.size(), out) == f.bytes.size();
        // fclose stands first so that it runs even after a failed fwrite; it also flushes the
        // buffer, so a full disk may only show up here.
        ok = std::fclose(out) == 0 && ok;
        if (!ok) {
            std::fprintf(stderr, "ge_content: short write on %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Generates the show's pictures, models, texture and icon"};
    std::string out_dir;
    std::string preview_dir;
    app.add_option("--out", out_dir, "directory for the data files");
    int preview_scale = 2;
    app.add_option("--preview", preview_dir, "directory for PNG previews of the pictures");
    app.add_option("--preview-scale", preview_scale, "pixel size of the previews (1..8)");
    CLI11_PARSE(app, argc, argv);
    // Exit code 2 means neither directory was given, 1 that a write failed.
    if (out_dir.empty() && preview_dir.empty()) {
        std::fprintf(stderr, "ge_content: give --out DIR and/or --preview DIR\n");
        return 2;
    }
    // The && generates content only when its directory was given; a failure here also skips the
    // previews.
    if (!out_dir.empty() && !write_all(out_dir, all_content())) return 1;
    if (!preview_dir.empty() && !write_all(preview_dir, preview_images(preview_scale))) return 1;
    return 0;
}
