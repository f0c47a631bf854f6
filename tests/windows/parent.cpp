// A window of a process of its own for the screen saver's preview to live
// in, as the Control Panel's dialog is:
//
//   e2e_parent.exe [SECONDS]
//
// Prints the window's handle as a decimal number, then reads commands, one
// a line, from standard input: "children" prints the class names of the
// window's children on one line; "close", the end of the input or SECONDS
// (default 60) destroy the window and end the program.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace {

constexpr UINT ListChildren = WM_APP + 1;
constexpr UINT_PTR Deadline = 1;

BOOL CALLBACK PrintChild(HWND child, LPARAM)
{
    wchar_t name[256];
    if (GetClassNameW(child, name, 256) > 0) {
        char narrow[512];
        WideCharToMultiByte(CP_UTF8, 0, name, -1, narrow, sizeof narrow, nullptr, nullptr);
        std::printf("%s ", narrow);
    }
    return TRUE;
}

LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case ListChildren:
        EnumChildWindows(hwnd, &PrintChild, 0);
        std::printf("\n");
        std::fflush(stdout);
        return 0;
    case WM_TIMER:
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Procedure;
    wc.hInstance = instance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"QuorvanePreviewParent";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"Preview parent", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                40, 40, 320, 240, nullptr, nullptr, instance, nullptr);
    if (!hwnd)
        return 1;
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    SetTimer(hwnd, Deadline, static_cast<UINT>(seconds) * 1000, nullptr);
    std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)));
    std::fflush(stdout);

    // Standard input is read on a thread of its own; its commands reach
    // the window as messages.
    std::thread([hwnd] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line == "children")
                PostMessageW(hwnd, ListChildren, 0, 0);
            else if (line == "close")
                break;
        }
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
    }).detach();

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
