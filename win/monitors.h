#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <variant>
#include <vector>

namespace win {

struct Monitor {
    std::string name;   // the device name, e.g. \\.\DISPLAY1
    RECT area;          // the whole monitor, in the virtual screen's pixels
    RECT work;          // less the task bar
    bool primary;
};

std::vector<Monitor> Monitors();

// The monitor under the cursor, else the primary one.
Monitor MonitorUnderCursor();

// The monitor named `name` (\\.\DISPLAY1, or just DISPLAY1, in any case),
// or a one-line complaint listing the names there are.
std::variant<Monitor, std::string> MonitorNamed(const std::string& name);

}  // namespace win
