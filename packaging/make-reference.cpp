// Writes the manual page and the bash completion, both made from the
// option table, so that they always describe the options the program takes.
// Usage: quorvane-reference MANPAGE COMPLETION DATE

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "reference.h"

namespace {

// The text goes to a file beside `path` that then takes its name, so that
// an interrupted build never leaves half a page for the next one to keep.
bool Write(const char* path, const std::string& text)
{
    const std::filesystem::path target(path);
    std::filesystem::path temporary = target;
    temporary += ".new";
    std::error_code error;
    {
        // The streams set no error of their own; errno holds the system's.
        errno = 0;
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        if (!out)
            error = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
    }
    if (!error)
        std::filesystem::rename(temporary, target, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        std::fprintf(stderr, "quorvane-reference: cannot write %s: %s\n", path, error.message().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::fputs("usage: quorvane-reference MANPAGE COMPLETION DATE\n", stderr);
        return 2;
    }
    const bool written = Write(argv[1], cli::ManualPage(argv[3])) && Write(argv[2], cli::BashCompletion());
    return written ? 0 : 1;
}
