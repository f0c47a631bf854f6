/*
 * Hosts the form (TForm1) in a Win32 window. The constructor creates a window of one of four
 * placements and passes itself as the creation parameter. The static procedure stores that pointer
 * in the window's user data and routes messages to Handle, which turns input, painting, resizing
 * and scale changes into calls on the form. The form works the window through the methods below:
 * it paints its visible surface as a DIB, draws squares directly, shows a title in a GDI font, and
 * posts tasks from worker threads as a private message that owns a heap-allocated function. UTF-8
 * and UTF-16 conversions serve the other files.
 */
#include "winwindow.h"

#include <cmath>
#include <thread>

#include "surface.h"

namespace win {

namespace {

constexpr wchar_t ClassName[] = L"QuorvaneForm";
constexpr UINT TaskMessage = WM_APP + 1;   // lParam: a std::function<void()>* to run and delete

COLORREF ColorOf(view::Pixel pixel)
{
    // A pixel holds 0xRRGGBB; e.g. 0x336699 gives red 0x33, green 0x66 and blue 0x99, which RGB
    // packs into COLORREF's reversed byte order.
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

Window* WindowOf(HWND hwnd)
{
    return reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

int VirtualKey(form::Key key)
{
    switch (key) {
    case form::Key::Left: return VK_LEFT;
    case form::Key::Right: return VK_RIGHT;
    case form::Key::Up: return VK_UP;
    case form::Key::Down: return VK_DOWN;
    case form::Key::Add: return VK_ADD;
    case form::Key::Subtract: return VK_SUBTRACT;
    case form::Key::Escape: return VK_ESCAPE;
    }
    // This is reached only for a value outside the enum.
    return 0;
}

}  // namespace

std::wstring Wide(const std::string& text)
{
    if (text.empty())
        return {};
    // The first call measures the length and the second converts into a string of that size; empty
    // input returns early because a zero length would make the call fail.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string Utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string narrow(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), n, nullptr, nullptr);
    return narrow;
}

void RegisterWindowClass(HINSTANCE instance)
{
    // The class is registered once per process, and later windows reuse it.
    static bool registered = false;
    if (registered)
        return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Window::Procedure;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.lpszClassName = ClassName;
    RegisterClassExW(&wc);
    registered = true;
}

// The window's own maximised form is a caption-less pop-up. It has no
// border either, so that its client area is the whole monitor, as the
// toolkit's frameless window on Linux has, and a seed gives the same
// picture on both; a framed one is an ordinary overlapped window; a
// preview a child filling its parent.
Window::Window(const Placement& placement, maze::RandomSource* random) : placement_(placement)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterWindowClass(instance);
    DWORD style = 0;
    DWORD extended = 0;
    RECT r{};
    HWND parent = nullptr;
    switch (placement.kind) {
    case Placement::Kind::Maximised:
        style = WS_POPUP;
        r = placement.monitor;
        break;
    case Placement::Kind::Framed: {
        style = WS_OVERLAPPEDWINDOW;
        // The client size grows by the frame at the system scale, and the window is then centred
        // on the monitor: an 816x639 frame on a 1920x1080 monitor at the origin starts at x =
        // (1920-816)/2 = 552 and y = (1080-639)/2 = 220.
        r = {0, 0, placement.client.cx, placement.client.cy};
        AdjustWindowRectEx(&r, style, FALSE, 0);
        const LONG w = r.right - r.left;
        const LONG h = r.bottom - r.top;
        const LONG x = (placement.monitor.left + placement.monitor.right - w) / 2;
        const LONG y = (placement.monitor.top + placement.monitor.bottom - h) / 2;
        r = {x, y, x + w, y + h};
        break;
    }
    case Placement::Kind::Child:
        style = WS_CHILD;
        parent = placement.parent;
        // A child takes its parent's client rectangle, so it covers the whole preview pane.
        GetClientRect(parent, &r);
        break;
    case Placement::Kind::Cover:
        // Topmost, and no tool window: X11 window managers do not give a
        // tool window the keyboard under wine, and the saver's first key
        // would go nowhere.
        style = WS_POPUP;
        extended = WS_EX_TOPMOST;
        r = placement.monitor;
        break;
    }
    // Passing this as the creation parameter lets the procedure find the object from WM_NCCREATE
    // on; messages before that go to DefWindowProcW.
    hwnd_ = CreateWindowExW(extended, ClassName, L"Form1", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                            nullptr, instance, this);
    if (placement.kind == Placement::Kind::Framed) {
        // The frame's size depends on the monitor's scale, known once the
        // window is on it.
        RECT want{0, 0, placement.client.cx, placement.client.cy};
        AdjustWindowRectExForDpi(&want, style, FALSE, 0, GetDpiForWindow(hwnd_));
        const LONG w = want.right - want.left;
        const LONG h = want.bottom - want.top;
        SetWindowPos(hwnd_, nullptr, (placement.monitor.left + placement.monitor.right - w) / 2,
                     (placement.monitor.top + placement.monitor.bottom - h) / 2, w, h,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Until the form exists, the procedure sends every message to the default handling, so
    // messages during creation reach neither Handle nor the form.
    form_ = std::make_unique<TForm1>(*this, random);
}

Window::~Window()
{
    // The form goes first while the window still exists; clearing the user data then stops the
    // procedure from routing this call's WM_DESTROY to Handle, so OnDestroyed does not run.
    form_.reset();
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    if (font_)
        DeleteObject(font_);
}

void Window::Show()
{
    // The form's show handler runs before the window becomes visible and before UpdateWindow
    // forces the first paint.
    form_->FormShow();
    switch (placement_.kind) {
    case Placement::Kind::Maximised: ShowWindow(hwnd_, SW_SHOWMAXIMIZED); break;
    case Placement::Kind::Framed: ShowWindow(hwnd_, SW_SHOWNORMAL); break;
    // SW_SHOWNA shows the preview without taking activation away from the dialog.
    case Placement::Kind::Child: ShowWindow(hwnd_, SW_SHOWNA); break;
    case Placement::Kind::Cover: ShowWindow(hwnd_, SW_SHOW); break;
    }
    UpdateWindow(hwnd_);
}

LRESULT CALLBACK Window::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_NCCREATE carries the constructor's this in lpCreateParams, and later messages read it
    // back from the user data.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    Window* window = WindowOf(hwnd);
    if (!window || !window->form_) {
        // A task that arrives when no form is there is still deleted, because its sender handed
        // over ownership.
        if (message == TaskMessage)
            delete reinterpret_cast<std::function<void()>*>(lParam);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return window->Handle(message, wParam, lParam);
}

LRESULT Window::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (OnInput) {
        switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_MOUSEMOVE:
        case WM_MOUSEWHEEL:
            // A handler that returns true consumes the input before the form sees it; the
            // full-screen handler always returns true, so those windows never pass keys or clicks
            // to the form.
            if (OnInput(message, wParam, lParam))
                return 0;
            break;
        default:
            break;
        }
    }
    switch (message) {
    case TaskMessage: {
        // The unique_ptr deletes the task after it runs, even if the task throws.
        const std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lParam));
        (*task)();
        return 0;
    }
    case WM_ERASEBKGND:
        // When there is a bitmap to paint, erasing is skipped so the background does not flash
        // before the picture.
        if (form_->VisibleSurface().HasBitmap())
            return 1;
        break;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_SIZE:
        form_->FormResize();
        return 0;
    case WM_DPICHANGED: {
        if (placement_.kind == Placement::Kind::Framed) {
            // Only a framed window takes the system's suggested rectangle; the other placements
            // keep their monitor's or parent's size.
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        form_->FormScreenChanged();
        InvalidateRect(hwnd_, nullptr, FALSE);
        return 0;
    }
    case WM_SETCURSOR:
        // Over the client area the cursor follows SetCursorShape's choice; elsewhere the default
        // handling deals with borders.
        if (LOWORD(lParam) == HTCLIENT) {
            SetCursor(LoadCursorW(nullptr, sizeAll_ ? IDC_SIZEALL : IDC_ARROW));
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
        // The coordinates are signed shorts, so a press left of or above the client area, as can
        // happen under capture, gives negative values.
        const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        // A press on the title starts no drag.
        const RECT title = title_;
        if (placement_.title && PtInRect(&title, p))
            return 0;
        // Capture keeps the button-up coming even when the button is released outside the window.
        SetCapture(hwnd_);
        form_->Image2MouseDown(p.x, p.y);
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        if (GetCapture() == hwnd_)
            ReleaseCapture();
        form_->Image1MouseUp();
        return 0;
    case WM_CAPTURECHANGED:
        // Losing capture without a button-up, for example to another window, still ends the drag.
        if (form_->mouse_down)
            form_->Image1MouseUp();
        return 0;
    case WM_MOUSEWHEEL:
        form_->FormMouseWheel(GET_WHEEL_DELTA_WPARAM(wParam));
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) {
            form_->FormKeyDown(form::Key::Escape);
            return 0;
        }
        break;
    case WM_ENDSESSION:
        // The session ends: close as the user would, so the program ends
        // with status 0 before the system stops it.
        if (wParam)
            Close();
        return 0;
    case WM_DESTROY:
        if (OnDestroyed)
            OnDestroyed();
        return 0;
    case WM_NCDESTROY:
        // The handle is no longer valid; clearing it makes the methods that check hwnd_ skip their
        // work.
        hwnd_ = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

// The visible surface's rows are the DIB's, top row first; the part to
// repaint is clipped by the system.
void Window::Paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    const view::Surface& surface = form_->VisibleSurface();
    if (surface.HasBitmap()) {
        const view::Bitmap& bitmap = surface.GetBitmap();
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = bitmap.Width();
        // A negative height marks a top-down DIB, which matches the surface's top-first rows; at
        // 32 bits with BI_RGB, each pixel is read as blue, green, red and an unused byte.
        info.bmiHeader.biHeight = -bitmap.Height();
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(bitmap.Width()), static_cast<DWORD>(bitmap.Height()), 0, 0, 0,
                          static_cast<UINT>(bitmap.Height()), bitmap.Data(), &info, DIB_RGB_COLORS);
    }
    PaintTitle(dc);
    EndPaint(hwnd_, &ps);
}

RECT Window::MeasureTitle() const
{
    if (!font_ || caption_.empty() || !hwnd_)
        return {};
    HDC dc = GetDC(hwnd_);
    HGDIOBJ old = SelectObject(dc, font_);
    const std::wstring text = Wide(caption_);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
    // The rectangle starts at the left edge and the given top; e.g. a top of 8 and text of 120 by
    // 16 pixels give (0,8)-(120,24).
    return {0, titleTop_, extent.cx, titleTop_ + extent.cy};
}

void Window::PaintTitle(HDC dc)
{
    if (!placement_.title || !font_ || caption_.empty())
        return;
    HGDIOBJ old = SelectObject(dc, font_);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    const std::wstring text = Wide(caption_);
    TextOutW(dc, 0, titleTop_, text.c_str(), static_cast<int>(text.size()));
    SelectObject(dc, old);
}

view::Size Window::ClientSize() const
{
    RECT r{};
    if (hwnd_)
        GetClientRect(hwnd_, &r);
    return {r.right - r.left, r.bottom - r.top};
}

double Window::TextDpi() const
{
    // Without a window, the base DPI stands in.
    return hwnd_ ? static_cast<double>(GetDpiForWindow(hwnd_)) : form::BaseDpi;
}

void Window::Close()
{
    if (hwnd_)
        DestroyWindow(hwnd_);
}

// Dispatches what is queued, paint requests included; a quit request is
// put back for the message loop to find.
void Window::ServiceEvents()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void Window::Pause(std::chrono::milliseconds duration)
{
    // Sleep blocks this thread, and with it all message handling, for the whole duration.
    Sleep(static_cast<DWORD>(duration.count()));
}

// Called from the timers' workers: a posted message is the system's own
// thread-safe queue to the UI thread. A task that cannot be posted (the
// window is gone) is dropped.
void Window::Post(std::function<void()> task)
{
    auto* posted = new std::function<void()>(std::move(task));
    const HWND hwnd = hwnd_;
    // A task that is never posted will never reach the receiver, so it is deleted here.
    if (!hwnd || !PostMessageW(hwnd, TaskMessage, 0, reinterpret_cast<LPARAM>(posted)))
        delete posted;
}

bool Window::KeyHeld(form::Key key) const
{
    // The high bit of GetKeyState is set while the key is down, as of the last message this thread
    // read.
    return (GetKeyState(VirtualKey(key)) & 0x8000) != 0;
}

view::Point Window::CursorPos() const
{
    POINT p{};
    GetCursorPos(&p);
    if (hwnd_)
        ScreenToClient(hwnd_, &p);
    return {p.x, p.y};
}

void Window::SetCursorShape(form::CursorShape shape)
{
    sizeAll_ = shape == form::CursorShape::SizeAll;
    SetCursor(LoadCursorW(nullptr, sizeAll_ ? IDC_SIZEALL : IDC_ARROW));
}

// The title sizes itself to its text: what the old text covered and the
// new one does not is repainted from the picture.
void Window::ShowLabel(const std::string& caption, int pixelHeight, int top)
{
    const RECT before = title_;
    // The font is remade only when the height changes; the negative height asks for that character
    // height rather than that cell height.
    if (pixelHeight != titleHeight_ || !font_) {
        if (font_)
            DeleteObject(font_);
        font_ = CreateFontW(-pixelHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
        titleHeight_ = pixelHeight;
    }
    caption_ = caption;
    titleTop_ = top;
    // Without a window or a shown title, the caption and font are still kept for later.
    if (!hwnd_ || !placement_.title)
        return;
    title_ = MeasureTitle();
    const RECT after = title_;
    RECT both;
    // The union of the old and new rectangles is repainted: (0,8)-(120,24) before and
    // (0,8)-(80,24) after repaint (0,8)-(120,24), which clears the tail of the longer old text.
    UnionRect(&both, &before, &after);
    InvalidateRect(hwnd_, &both, FALSE);
}

void Window::ShowSurface(const view::Surface&)
{
    if (hwnd_)
        InvalidateRect(hwnd_, nullptr, FALSE);
}

// Each square is an opaque fill of its colour drawn straight on the
// window, in order, around the title; GDI keeps no copy of the window to
// catch up, so a settled batch is drawn the same way.
void Window::ShowSquares(const view::Surface&, const std::vector<view::SquareFill>& fills, form::Settle)
{
    if (!hwnd_ || !IsWindowVisible(hwnd_))
        return;
    HDC dc = GetDC(hwnd_);
    if (placement_.title) {
        const RECT title = title_;
        // Clipping out the title keeps the squares from painting over it.
        ExcludeClipRect(dc, title.left, title.top, title.right, title.bottom);
    }
    COLORREF current = CLR_INVALID;
    for (const view::SquareFill& fill : fills) {
        const COLORREF colour = ColorOf(fill.rgb);
        // The background colour is set only when the fill's colour changes, which spares GDI calls
        // over runs of one colour.
        if (colour != current) {
            SetBkColor(dc, colour);
            current = colour;
        }
        const RECT r{fill.rect.x, fill.rect.y, fill.rect.Right(), fill.rect.Bottom()};
        // ExtTextOutW with ETO_OPAQUE and no text fills the rectangle with the background colour.
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    }
    ReleaseDC(hwnd_, dc);
}

std::chrono::microseconds Window::FramePeriod() const
{
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    double hz = 0;
    if (EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode))
        hz = mode.dmDisplayFrequency;
    // A failed query or a rate of 1 Hz or less falls back to 60 Hz; e.g. 60 Hz gives 16666
    // microseconds and 144 Hz gives 6944.
    return std::chrono::microseconds(static_cast<int64_t>(1e6 / (hz > 1.0 ? hz : 60.0)));
}

void Window::ShowError(const std::string& text)
{
    // A window that has already been destroyed is not used as the owner, so the message box still
    // appears.
    const HWND owner = hwnd_ && IsWindow(hwnd_) ? static_cast<HWND>(hwnd_) : nullptr;
    MessageBoxW(owner, Wide(text).c_str(), L"Quorvane", MB_OK | MB_ICONERROR);
}

}  // namespace win
