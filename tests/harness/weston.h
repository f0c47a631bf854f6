// A Wayland compositor of its own for the program: Weston on its headless
// backend with its desktop shell and no panel, one output of a given size
// (in logical units) and scale, its socket in a private
// runtime directory, and at most one instance of the program on it as a
// Wayland client. Every process the session starts ends with it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QSize>

#include "process.h"

namespace harness {

class WestonSession {
public:
    // Why this machine cannot run a session: Weston or Qt's Wayland
    // platform plugin missing.
    static std::optional<std::string> WhyNot();

    explicit WestonSession(QSize output, int scale = 1);
    WestonSession(const WestonSession&) = delete;
    WestonSession& operator=(const WestonSession&) = delete;

    bool Ready() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    const fs::path& Dir() const { return dir_.Path(); }

    // Starts the program under test with `args` on the compositor, through
    // Qt's wayland platform. A second launch ends the first program.
    bool Launch(const std::vector<std::string>& args);
    Process& Program() { return *program_; }

    // The output as the compositor shows it, in device pixels; null if it
    // cannot be taken.
    QImage Screenshot();

    // The tail of every log the session's processes wrote.
    std::string Logs() const;

private:
    TempDir dir_;
    std::vector<std::string> env_;
    std::string error_;
    std::unique_ptr<Process> weston_;
    std::unique_ptr<Process> program_;
};

}  // namespace harness
