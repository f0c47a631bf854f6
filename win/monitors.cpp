#include "monitors.h"

#include <cwctype>

#include "winwindow.h"

namespace win {

namespace {

Monitor Describe(HMONITOR handle)
{
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(handle, &info);
    return {Utf8(info.szDevice), info.rcMonitor, info.rcWork, (info.dwFlags & MONITORINFOF_PRIMARY) != 0};
}

// The list pointer arrives through the LPARAM; returning TRUE keeps the enumeration going to the
// next monitor.
BOOL CALLBACK Collect(HMONITOR handle, HDC, LPRECT, LPARAM list)
{
    reinterpret_cast<std::vector<Monitor>*>(list)->push_back(Describe(handle));
    return TRUE;
}

std::string Folded(std::string text)
{
    if (text.rfind("\\\\.\\", 0) == 0)
        text.erase(0, 4);
    for (char& c : text)
        c = static_cast<char>(std::towupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::vector<Monitor> Monitors()
{
    std::vector<Monitor> list;
    EnumDisplayMonitors(nullptr, nullptr, &Collect, reinterpret_cast<LPARAM>(&list));
    return list;
}

Monitor MonitorUnderCursor()
{
    POINT p{};
    GetCursorPos(&p);
    return Describe(MonitorFromPoint(p, MONITOR_DEFAULTTOPRIMARY));
}

std::variant<Monitor, std::string> MonitorNamed(const std::string& name)
{
    const std::vector<Monitor> all = Monitors();
    std::string names;
    for (const Monitor& m : all) {
        if (Folded(m.name) == Folded(name))
            return m;
        // Names gather in enumeration order so that a miss can list them all, e.g. \\.\DISPLAY1,
        // \\.\DISPLAY2.
        names += (names.empty() ? "" : ", ") + m.name;
    }
    if (names.empty())
        return "no screen called \"" + name + "\": the display has no screens";
    return "no screen called \"" + name + "\"; the screens are " + names;
}

}  // namespace win
