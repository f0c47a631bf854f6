/*
 * Turns a screen saver's command line into a mode and runs it: full screen across the monitors, a
 * preview inside a given parent window, or the settings dialog. Settings are DWORD values under
 * one key of the current user's registry. Loading clamps each value to its bounds and keeps the
 * defaults when the key or a value is missing; both drawing modes load them afresh before
 * configuring each window's form. Each mode ends in a message loop or a modal dialog, and
 * PostQuitMessage from input or from a destroyed window ends the loop.
 */
#include "saver.h"

#include <commctrl.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "monitors.h"
#include "random.h"
#include "resource.h"
#include "winwindow.h"

namespace win {

namespace {

constexpr wchar_t SettingsKey[] = L"Software\\Quorvane";
constexpr int MinInterval = 1, MaxInterval = 1000;   // as the command line's bounds
constexpr int MinPause = 0, MaxPause = 3600;
// A mouse moved by more than this many pixels ends the screen saver; less
// is a table's tremor.
constexpr int MoveThreshold = 4;

// A window handle in decimal digits, as Windows writes it: no sign, no
// spaces, nothing that does not fit a handle.
std::optional<HWND> ReadWindow(const std::string& text)
{
    uintptr_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // For an unsigned type from_chars accepts no sign and no leading space, and the end check
    // refuses trailing text, so "123x" gives nothing; a number past uintptr_t's range is an error
    // too.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return reinterpret_cast<HWND>(value);
}

int Clamped(DWORD value, int low, int high)
{
    // The comparison is done on DWORDs, so the bounds must not be negative; e.g. 5000 with bounds
    // 1..1000 gives 1000, and 0 gives 1.
    return static_cast<int>(value < DWORD(low) ? DWORD(low) : value > DWORD(high) ? DWORD(high) : value);
}

}  // namespace

std::optional<SaverCall> ReadSaverCall(const std::vector<std::string>& arguments)
{
    // With only the program's name, the call asks for the settings, with no owner.
    if (arguments.size() <= 1)
        return SaverCall{};
    const std::string& first = arguments[1];
    if (first.size() < 2 || (first[0] != '/' && first[0] != '-'))
        return std::nullopt;
    // Setting bit 0x20 lower-cases an ASCII letter, so /S and /s read alike.
    const char letter = static_cast<char>(first[1] | 0x20);
    std::string rest = first.substr(2);
    // /c:123 carries the window after a colon; any other text glued to the letter, as in /sx, is
    // refused.
    if (!rest.empty() && rest[0] == ':')
        rest.erase(0, 1);
    else if (!rest.empty())
        return std::nullopt;
    // Without a colon part, the next argument is taken as the window, as in /p 123; /s reads it
    // and then ignores it.
    if (rest.empty() && arguments.size() > 2)
        rest = arguments[2];
    SaverCall call;
    switch (letter) {
    case 's':
        call.mode = SaverCall::Mode::FullScreen;
        return call;
    case 'p': {
        const auto window = ReadWindow(rest);
        if (!window)
            return std::nullopt;
        call.mode = SaverCall::Mode::Preview;
        call.window = *window;
        return call;
    }
    case 'c':
        call.mode = SaverCall::Mode::Settings;
        // An owner that does not parse leaves the dialog unowned rather than refusing the call.
        call.window = ReadWindow(rest).value_or(nullptr);
        return call;
    default:
        return std::nullopt;
    }
}

SaverSettings LoadSaverSettings()
{
    SaverSettings settings;
    HKEY key;
    // With no key yet, the defaults of SaverSettings stand.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return settings;
    const auto read = [&](const wchar_t* name, int& value, int low, int high) {
        DWORD data = 0, size = sizeof data, type = 0;
        // A value that is missing or is not a REG_DWORD leaves the field's default in place.
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) == ERROR_SUCCESS &&
            type == REG_DWORD)
            value = Clamped(data, low, high);
    };
    read(L"Interval", settings.interval, MinInterval, MaxInterval);
    read(L"Pause", settings.pause, MinPause, MaxPause);
    read(L"Square", settings.square.pixels, maze::MinSquare, maze::MaxSquare);
    int automatic = 0;
    // The flag is read as an int in 0..1 so that the same clamping lambda serves it.
    read(L"SquareAuto", automatic, 0, 1);
    settings.square.automatic = automatic != 0;
    RegCloseKey(key);
    return settings;
}

bool StoreSaverSettings(const SaverSettings& settings)
{
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, SettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const auto store = [key](const wchar_t* name, int value) {
        const DWORD data = static_cast<DWORD>(value);
        return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data) ==
               ERROR_SUCCESS;
    };
    // The && chain stops at the first store that fails and leaves the later values as they were.
    const bool ok = store(L"Interval", settings.interval) && store(L"Pause", settings.pause) &&
                    store(L"Square", settings.square.pixels) && store(L"SquareAuto", settings.square.automatic);
    RegCloseKey(key);
    return ok;
}

namespace {

int MessageLoop()
{
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

void Configure(TForm1& form, const SaverSettings& settings)
{
    form.SetStepInterval(settings.interval);
    form.SetLoop(std::chrono::seconds(settings.pause));
    form.SetSquare(settings.square);
}

// One window and one maze per monitor, each from its own seed; the first
// key, click or real mouse movement on any of them ends them all.
int RunFullScreen()
{
    const SaverSettings settings = LoadSaverSettings();
    const std::vector<Monitor> monitors = Monitors();
    // The clock ticks seed the first monitor's generator and each further monitor adds one, so the
    // monitors draw different mazes.
    const auto base = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    std::vector<std::unique_ptr<maze::DefaultRandom>> randoms;
    std::vector<std::unique_ptr<Window>> windows;
    std::optional<POINT> first;
    // Every window shares this one handler, and with it the first cursor position it records.
    const auto input = [&first](UINT message, WPARAM, LPARAM) {
        if (message == WM_MOUSEMOVE) {
            POINT p{};
            GetCursorPos(&p);
            if (!first)
                first = p;
            // Movement within the threshold of the first position seen is swallowed: from
            // (100,100), a move to (103,104) is ignored and a move to (105,100) quits.
            if (std::abs(p.x - first->x) <= MoveThreshold && std::abs(p.y - first->y) <= MoveThreshold)
                return true;
        }
        PostQuitMessage(0);
        return true;
    };
    for (size_t i = 0; i < monitors.size(); ++i) {
        // The generators are declared before the windows, so they are destroyed after the windows
        // that hold raw pointers to them.
        randoms.push_back(std::make_unique<maze::DefaultRandom>(base + i));
        Placement placement;
        placement.kind = Placement::Kind::Cover;
        placement.monitor = monitors[i].area;
        placement.title = false;
        windows.push_back(std::make_unique<Window>(placement, randoms.back().get()));
        Configure(windows.back()->Form(), settings);
        windows.back()->OnInput = input;
        // Destroying any window quits the loop, which ends the others too.
        windows.back()->OnDestroyed = [] { PostQuitMessage(0); };
    }
    // ShowCursor keeps a count, so the single hide here is undone by the single show after the
    // loop.
    ShowCursor(FALSE);
    for (auto& window : windows)
        window->Show();
    const int status = MessageLoop();
    ShowCursor(TRUE);
    return status;
}

// The preview fills its parent and ends with it; a parent that is no
// window ends it at once.
int RunPreview(HWND parent)
{
    if (!IsWindow(parent))
        return 0;
    Placement placement;
    placement.kind = Placement::Kind::Child;
    placement.parent = parent;
    placement.title = false;
    Window window(placement, nullptr);
    Configure(window.Form(), LoadSaverSettings());
    // Input to the preview is consumed and ignored, so a click in the dialog's small pane does not
    // end it.
    window.OnInput = [](UINT, WPARAM, LPARAM) { return true; };
    // A child window is destroyed along with its parent, and that ends the loop.
    window.OnDestroyed = [] { PostQuitMessage(0); };
    window.Show();
    return MessageLoop();
}

void ShowValue(HWND dialog, int label, int value, const wchar_t* unit)
{
    const std::wstring text = std::to_wstring(value) + L" " + unit;
    SetDlgItemTextW(dialog, label, text.c_str());
}

int Position(HWND dialog, int slider)
{
    return static_cast<int>(SendDlgItemMessageW(dialog, slider, TBM_GETPOS, 0, 0));
}

bool SquareAuto(HWND dialog)
{
    return IsDlgButtonChecked(dialog, IDC_SQUARE_AUTO) == BST_CHECKED;
}

// The square's slider has no say while the size follows the text size.
void ShowValues(HWND dialog)
{
    ShowValue(dialog, IDC_INTERVAL_VALUE, Position(dialog, IDC_INTERVAL), L"ms");
    ShowValue(dialog, IDC_PAUSE_VALUE, Position(dialog, IDC_PAUSE), L"s");
    ShowValue(dialog, IDC_SQUARE_VALUE, Position(dialog, IDC_SQUARE), L"px");
    EnableWindow(GetDlgItem(dialog, IDC_SQUARE), !SquareAuto(dialog));
}

INT_PTR CALLBACK SettingsProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        const SaverSettings settings = LoadSaverSettings();
        // TBM_SETRANGE takes the low bound in the LPARAM's low word and the high bound in its high
        // word.
        SendDlgItemMessageW(dialog, IDC_INTERVAL, TBM_SETRANGE, TRUE, MAKELPARAM(MinInterval, 100));
        SendDlgItemMessageW(dialog, IDC_INTERVAL, TBM_SETPOS, TRUE, settings.interval);
        SendDlgItemMessageW(dialog, IDC_PAUSE, TBM_SETRANGE, TRUE, MAKELPARAM(MinPause, 60));
        SendDlgItemMessageW(dialog, IDC_PAUSE, TBM_SETPOS, TRUE, settings.pause);
        SendDlgItemMessageW(dialog, IDC_SQUARE, TBM_SETRANGE, TRUE, MAKELPARAM(maze::MinSquare, maze::MaxSquare));
        SendDlgItemMessageW(dialog, IDC_SQUARE, TBM_SETPOS, TRUE, settings.square.pixels);
        CheckDlgButton(dialog, IDC_SQUARE_AUTO, settings.square.automatic ? BST_CHECKED : BST_UNCHECKED);
        ShowValues(dialog);
        return TRUE;
    }
    case WM_HSCROLL:
        ShowValues(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_SQUARE_AUTO:
            ShowValues(dialog);
            return TRUE;
        case IDOK: {
            SaverSettings settings;
            settings.interval = Position(dialog, IDC_INTERVAL);
            settings.pause = Position(dialog, IDC_PAUSE);
            // The slider's pixel size is stored even while automatic is ticked, so unticking it
            // later brings that size back.
            settings.square = {Position(dialog, IDC_SQUARE), SquareAuto(dialog)};
            if (!StoreSaverSettings(settings))
                MessageBoxW(dialog, L"The settings could not be stored.", L"Quorvane", MB_OK | MB_ICONERROR);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

int RunSettings(HWND owner)
{
    // The trackbar class must be registered before the dialog creates its sliders.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    // A stale owner handle is dropped so that the dialog still opens, unowned.
    if (owner && !IsWindow(owner))
        owner = nullptr;
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SETTINGS), owner, &SettingsProcedure, 0);
    return 0;
}

}  // namespace

int RunSaver(const SaverCall& call)
{
    switch (call.mode) {
    case SaverCall::Mode::FullScreen: return RunFullScreen();
    case SaverCall::Mode::Preview: return RunPreview(call.window);
    case SaverCall::Mode::Settings: return RunSettings(call.window);
    }
    return 0;
}

}  // namespace win
