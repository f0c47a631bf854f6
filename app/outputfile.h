#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <signal.h>

#include "outputfiles.h"

// Output files by name, as the system sees them: a name is bytes, checked
// before a run starts and checked again when the file is written. Plain
// C++ and POSIX, no Qt.
namespace platform {

// Where writing to a name would put the file: the directory it is or will
// be in and its last component there. Symbolic links are followed to their
// end, so a link to a regular file is written through and stays a link.
struct OutputTarget {
    std::string directory;
    std::string name;   // one component, no slash
    bool exists = false; // a regular file is there now and will be replaced
};

// Why a name cannot be written: an errno value, or a reason the system
// has no errno for (a special file, a file of another user's in a sticky
// directory).
struct OutputFault {
    int error = 0;
    std::string reason;

    // The reason, or the system's text for the errno value.
    std::string Text() const;
};

// Follows `path` to where its file would be written and checks there what
// can be known before writing: only a regular file, a new name in a
// writable directory, or a chain of symbolic links ending at either may be
// written; never a device, FIFO, socket or directory.
std::variant<OutputTarget, OutputFault> ResolveOutput(const std::string& path);

// Holds back the signals that end a program (SIGTERM, SIGINT, SIGHUP) on
// the calling thread while it lives; one that came meanwhile is delivered
// when it ends. A program stopped that way mid-write would leave its
// temporary file behind.
class TerminationHeld {
public:
    TerminationHeld();
    ~TerminationHeld();
    TerminationHeld(const TerminationHeld&) = delete;
    TerminationHeld& operator=(const TerminationHeld&) = delete;

    // The work is done and was the program's last: those of the signals
    // that would end the program by their default action stay held on this
    // thread after the hold, so that one already come or coming now does
    // not end it with a status that says the work was not done; the
    // program ends by itself right after. Signals the program catches are
    // let through as usual.
    void Finished() { finished_ = true; }

private:
    sigset_t previous_;
    bool finished_ = false;
};

// Replaces the file at `path` (or makes it) with `bytes`, all or nothing:
// the name is resolved and checked again, the bytes go to a temporary file
// in the target's own directory, are synced to the disk, and the temporary
// file is renamed over the target only if the target is still a regular
// file or still absent. On failure the old file is as it was and no
// temporary file is left, also when a termination signal comes during the
// write (it is held until the temporary file is gone). A new file gets the
// usual permissions (0666 less the umask), a replaced one keeps its
// permission bits.
//
// With `last` the file is the program's last work: once it is complete the
// termination signals left to their default action stay held (see
// TerminationHeld::Finished), and the program, which ends by itself right
// after, ends with a status that says the file was written.
enum class LastWrite { No, Yes };
std::variant<std::monostate, OutputFault> WriteAtomically(const std::string& path, std::string_view bytes,
                                                          LastWrite last = LastWrite::No);

// The command line's output files written as above: Check is ResolveOutput,
// Write is WriteAtomically, as the program's last write after
// BeforeLastWrite, a fault given as its text.
class PosixOutputFiles final : public cli::OutputFiles {
public:
    std::optional<std::string> Check(const std::string& path) override;
    std::optional<std::string> Write(const std::string& path, std::string_view bytes) override;
    void BeforeLastWrite() override { last_ = LastWrite::Yes; }

private:
    LastWrite last_ = LastWrite::No;
};

}  // namespace platform
