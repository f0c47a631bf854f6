/*
 * Checks and writes output files on Windows. A check refuses device names and folders, passes an
 * existing file that is not read-only, and for a missing file asks whether its folder exists. A
 * write runs the check first, then writes the bytes to a temporary file beside the target, flushes
 * it and moves it over the target. Failures come back as one-line system text, and an empty result
 * means success.
 */
#include "winfiles.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <string_view>

#include "winwindow.h"

namespace win {

namespace {

// The system's text for an error code, on one line.
std::string Reason(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // When the system has no text for the code, the number itself becomes the message, e.g. "error
    // 1234".
    std::wstring message = n ? std::wstring(text, n) : L"error " + std::to_wstring(error);
    LocalFree(text);
    // System text ends with a period and a line break; both are trimmed before any inner breaks
    // become spaces.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ' ||
                                message.back() == L'.'))
        message.pop_back();
    std::replace(message.begin(), message.end(), L'\r', L' ');
    std::replace(message.begin(), message.end(), L'\n', L' ');
    return Utf8(message);
}

std::wstring FolderOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return L".";
    // A root keeps its slash: "\name" gives "\" and "C:\name" gives "C:\", since "C:" alone would
    // mean drive C's current folder.
    if (slash == 0 || (slash == 2 && path[1] == L':'))
        return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

// The absolute name: a relative one (C:name included, which is relative to
// drive C's current folder) as the system resolves it.
std::wstring FullPath(const std::wstring& path)
{
    const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return path;
    std::wstring full(n, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    // When the buffer is too small, the second call returns the size it needs, which is n or more,
    // so only a smaller result is a complete path.
    if (written == 0 || written >= n)
        return path;
    full.resize(written);
    return full;
}

}  // namespace

bool NamesADevice(const std::wstring& path)
{
    std::wstring name = path;
    std::replace(name.begin(), name.end(), L'/', L'\\');
    // \\.\ leads into the device namespace; so does \\?\, except before a
    // drive's or a share's path.
    if (name.rfind(L"\\\\.\\", 0) == 0)
        return true;
    if (name.rfind(L"\\\\?\\", 0) == 0) {
        const std::wstring rest = name.substr(4);
        const bool drive = rest.size() >= 3 && std::iswalpha(rest[0]) && rest[1] == L':' && rest[2] == L'\\';
        const bool share = rest.size() >= 4 && _wcsnicmp(rest.c_str(), L"UNC\\", 4) == 0;
        if (!drive && !share)
            return true;
    }
    // NUL: is NUL.
    if (!name.empty() && name.back() == L':')
        name.pop_back();
    // Only the last component is kept, the part after a backslash or a drive colon, so
    // C:\dir\nul.txt gives nul.txt.
    const size_t slash = name.find_last_of(L"\\:");
    if (slash != std::wstring::npos)
        name.erase(0, slash + 1);
    // Everything from the first dot is dropped, and then trailing spaces, so "NUL.txt" and "con
    // .log" both match.
    const size_t dot = name.find(L'.');
    if (dot != std::wstring::npos)
        name.resize(dot);
    while (!name.empty() && (name.back() == L' '))
        name.pop_back();
    for (wchar_t& c : name)
        c = static_cast<wchar_t>(std::towupper(c));
    static const wchar_t* const devices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* device : devices)
        if (name == device)
            return true;
    // COM1 to COM9 and LPT1 to LPT9; Windows takes the superscript digits
    // 1, 2 and 3 for digits too.
    return name.size() == 4 && (name.rfind(L"COM", 0) == 0 || name.rfind(L"LPT", 0) == 0) &&
           std::wstring_view(L"123456789\u00B9\u00B2\u00B3").find(name[3]) != std::wstring_view::npos;
}

std::optional<std::string> Files::Check(const std::string& path)
{
    const std::wstring wide = Wide(path);
    if (NamesADevice(wide))
        return "a device, not a regular file";
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return "a directory, not a regular file";
        // A read-only target is reported as access denied before anything is written.
        if (attributes & FILE_ATTRIBUTE_READONLY)
            return Reason(ERROR_ACCESS_DENIED);
        return std::nullopt;
    }
    const DWORD error = GetLastError();
    // Any error other than a missing file, such as a missing folder on the way or denied access,
    // is reported as it is.
    if (error != ERROR_FILE_NOT_FOUND)
        return Reason(error);
    // A new file is accepted only when its folder exists and is a directory.
    const DWORD folder = GetFileAttributesW(FolderOf(wide).c_str());
    if (folder == INVALID_FILE_ATTRIBUTES)
        return Reason(GetLastError());
    if (!(folder & FILE_ATTRIBUTE_DIRECTORY))
        return Reason(ERROR_PATH_NOT_FOUND);
    return std::nullopt;
}

// The temporary file is made in the target's folder, so the final move is
// a rename on one volume; it is removed whatever goes wrong before that.
std::optional<std::string> Files::Write(const std::string& path, std::string_view bytes)
{
    if (const auto fault = Check(path))
        return fault;
    const std::wstring target = FullPath(Wide(path));
    wchar_t temporary[MAX_PATH + 1];
    // With a zero number, GetTempFileNameW picks a unique name and creates the empty file, which
    // is why every failure from here on deletes it.
    if (!GetTempFileNameW(FolderOf(target).c_str(), L"qvn", 0, temporary))
        return Reason(GetLastError());
    const auto fail = [&](DWORD error) -> std::optional<std::string> {
        DeleteFileW(temporary);
        return Reason(error);
    };
    HANDLE file = CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return fail(GetLastError());
    size_t done = 0;
    while (done < bytes.size()) {
        // The bytes go in chunks of at most 1 GiB so that each size fits a DWORD; a write of zero
        // bytes counts as a failure so the loop cannot spin.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
            const DWORD error = GetLastError();
            CloseHandle(file);
            return fail(error);
        }
        done += written;
    }
    // The data reach the disk before the rename, so the target is replaced only by flushed
    // content.
    if (!FlushFileBuffers(file)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        return fail(error);
    }
    CloseHandle(file);
    // The handle is closed before the move, which would otherwise meet the exclusive share mode
    // the file was opened with.
    if (!MoveFileExW(temporary, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail(GetLastError());
    return std::nullopt;
}

}  // namespace win
