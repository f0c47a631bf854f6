// quorvane.exe and Quorvane.scr: the same program; under a .scr name it
// follows the screen saver's conventions.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "monitors.h"
#include "options.h"
#include "random.h"
#include "render.h"
#include "saver.h"
#include "winfiles.h"
#include "winwindow.h"

namespace {

std::vector<std::string> Arguments()
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(win::Utf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

bool IsScreenSaver()
{
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring name(path, n);
    return name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".scr") == 0;
}

// A program of the windows subsystem has no console of its own: its text
// goes where standard output and error already lead (a pipe, a file), or
// else to the console of the program that started it, if any.
void AttachToConsole()
{
    const auto valid = [](DWORD which) {
        const HANDLE h = GetStdHandle(which);
        return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
    };
    if (valid(STD_OUTPUT_HANDLE) && valid(STD_ERROR_HANDLE))
        return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    SetConsoleOutputCP(CP_UTF8);
    if (!valid(STD_OUTPUT_HANDLE))
        std::freopen("CONOUT$", "w", stdout);
    if (!valid(STD_ERROR_HANDLE))
        std::freopen("CONOUT$", "w", stderr);
}

HWND mainWindow = nullptr;

// Ctrl+C, Ctrl+Break and the console's close end the program as closing its
// window does.
BOOL WINAPI OnConsoleControl(DWORD)
{
    if (mainWindow)
        PostMessageW(mainWindow, WM_CLOSE, 0, 0);
    else
        ExitProcess(0);
    return TRUE;
}

int RunWindow(const cli::Options& options, maze::RandomSource& random, win::Files& files)
{
    win::Monitor monitor = win::MonitorUnderCursor();
    if (!options.screen.empty()) {
        auto named = win::MonitorNamed(options.screen);
        if (const auto* complaint = std::get_if<std::string>(&named))
            return cli::Print(cli::Complaint(*complaint, cli::ExitUsage));
        monitor = std::get<win::Monitor>(named);
    }
    win::Placement placement;
    if (options.window) {
        placement.kind = win::Placement::Kind::Framed;
        placement.monitor = monitor.work;
        placement.client = {options.window->width, options.window->height};
    } else {
        placement.kind = win::Placement::Kind::Maximised;
        placement.monitor = monitor.area;
    }
    win::Window window(placement, &random);
    TForm1& form = window.Form();
    // A picture too large for the maximised window, or for the square an
    // automatic size gives on the window's monitor, is refused before the
    // window is shown, not when the run ends.
    if (!options.save.empty() && (!options.window || options.square.automatic)) {
        const view::Size client = options.window ? *options.window
                                                 : view::Size{monitor.area.right - monitor.area.left,
                                                              monitor.area.bottom - monitor.area.top};
        const int square = form::SquareFor(options.square, window.TextDpi() * window.PixelRatio());
        if (const auto tooLarge = cli::CheckPictureFits(client, options.scale, square, "window"))
            return cli::Print(*tooLarge);
    }
    form.SetSquare(options.square);
    form.SetStepInterval(options.interval);
    if (options.loop)
        form.SetLoop(std::chrono::seconds(*options.loop));
    int saveStatus = 0;
    bool saved = false;
    if (!options.save.empty()) {
        form.OnRunFinished = [&] {
            if (saved)
                return;
            saved = true;
            if (const auto error = cli::SaveRun(form.grid, form.mice, options.scale, options.save, files)) {
                cli::Print(cli::Complaint(*error, cli::ExitFailure));
                saveStatus = cli::ExitFailure;
            }
        };
    }
    window.OnDestroyed = [] { PostQuitMessage(0); };
    mainWindow = window.Handle();
    window.Show();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    mainWindow = nullptr;
    return saveStatus;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    const std::vector<std::string> arguments = Arguments();
    if (IsScreenSaver()) {
        const auto call = win::ReadSaverCall(arguments);
        return win::RunSaver(call.value_or(win::SaverCall{}));
    }
    AttachToConsole();
    SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
    const auto parsed = cli::ParseOptions(arguments);
    if (const auto* exit = std::get_if<cli::Exit>(&parsed))
        return cli::Print(*exit);
    const cli::Options& options = std::get<cli::Options>(parsed);
    win::Files files;
    if (const auto unwritable = cli::CheckOutput(options, files))
        return cli::Print(*unwritable);
    maze::DefaultRandom random;
    random.Reseed(options.seed);
    if (!options.render.empty())
        return cli::Render(options, random, files);
    return RunWindow(options, random, files);
}
