#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cli {

// Writing files, which the front end does in its own system's way. A name
// is the bytes the command line gave. Each call returns nothing when all
// went well, or why not in the system's words ("Permission denied", "a
// FIFO, not a regular file"), for a complaint that quotes the name itself.
class OutputFiles {
public:
    virtual ~OutputFiles() = default;

    // What can be known before a run about writing `path`: whether its
    // directory takes a new file or what is there may be replaced.
    virtual std::optional<std::string> Check(const std::string& path) = 0;

    // Replaces the file at `path` (or makes it) with `bytes`, all or
    // nothing: on failure the old file is as it was and nothing of the new
    // one is left.
    virtual std::optional<std::string> Write(const std::string& path, std::string_view bytes) = 0;

    // The next write is the program's last work, after which it ends: a
    // front end may then keep a request to stop that comes once the file is
    // complete from ending the program with a status that says it was not
    // written.
    virtual void BeforeLastWrite() {}
};

}  // namespace cli
