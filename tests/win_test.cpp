// The Win32 front end's parts that need no window, on the real system:
// the screen saver's command line, its settings in the registry, pictures
// written to files, and the UTF-8 <-> UTF-16 conversions.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "saver.h"
#include "winfiles.h"
#include "winwindow.h"

namespace {

using Mode = win::SaverCall::Mode;

// Turns a number into a window handle so that a case's expected window can be compared with what
// ReadSaverCall returns; 0 gives the null handle, which is what a case that names no window
// expects.
HWND Handle(uintptr_t value)
{
    return reinterpret_cast<HWND>(value);
}

// ---- The screen saver's command line ----

struct CallCase {
    std::vector<std::string> arguments;        // after the program's name
    std::optional<Mode> mode = std::nullopt;   // nothing: not a screen saver's call
    // The window number expected; left at 0, the call must carry a null handle.
    uintptr_t window = 0;
};

// gtest prints a failing parameter through this; each argument is quoted, so an empty argument
// still shows as ''.
void PrintTo(const CallCase& c, std::ostream* out)
{
    *out << "quorvane.scr";
    for (const auto& argument : c.arguments)
        *out << " '" << argument << "'";
}

// Runs Reads once for each CallCase in the instantiation below.
class SaverCallTest : public testing::TestWithParam<CallCase> {};

TEST_P(SaverCallTest, Reads)
{
    const CallCase& c = GetParam();
    // The program's own path comes first, as it would on a real command line, so ReadSaverCall
    // must skip it; the cases list only what follows it.
    std::vector<std::string> arguments{"C:\\Windows\\System32\\Quorvane.scr"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const auto call = win::ReadSaverCall(arguments);
    // A case with no mode expects no call at all, and the test ends here once both sides agree
    // there is none.
    ASSERT_EQ(call.has_value(), c.mode.has_value());
    if (!call)
        return;
    EXPECT_EQ(call->mode, *c.mode);
    // For settings, a missing or unreadable number gives a null handle: "/c abc" and "/c:" expect
    // 0.
    EXPECT_EQ(call->window, Handle(c.window));
}

// The number may be glued on after a colon or come as the next argument. "/p:12 34" takes 12 and
// ignores 34, and "/p: 1234" takes the next argument. The largest 32-bit value is read, but a
// longer number, a sign, a space or trailing letters make the call not a screen saver's. The
// letter may be either case, after / or -.
INSTANTIATE_TEST_SUITE_P(
    Calls, SaverCallTest,
    testing::Values(
        // Screen Saver Settings' "Settings" button, or the file's own
        // "Configure": the settings, owned by a window if one is given.
        CallCase{{}, Mode::Settings}, CallCase{{"/c"}, Mode::Settings}, CallCase{{"-C"}, Mode::Settings},
        CallCase{{"/c:4567"}, Mode::Settings, 4567}, CallCase{{"/c", "4567"}, Mode::Settings, 4567},
        CallCase{{"/c", "abc"}, Mode::Settings}, CallCase{{"/c:"}, Mode::Settings},
        // Full screen.
        CallCase{{"/s"}, Mode::FullScreen}, CallCase{{"-s"}, Mode::FullScreen}, CallCase{{"/S"}, Mode::FullScreen},
        CallCase{{"-S"}, Mode::FullScreen},
        // The preview, in the window given.
        CallCase{{"/p", "1234"}, Mode::Preview, 1234}, CallCase{{"/p:1234"}, Mode::Preview, 1234},
        CallCase{{"-P", "1234"}, Mode::Preview, 1234}, CallCase{{"/P:1234"}, Mode::Preview, 1234},
        CallCase{{"/p:", "1234"}, Mode::Preview, 1234}, CallCase{{"/p:12", "34"}, Mode::Preview, 12},
        CallCase{{"/p", "4294967295"}, Mode::Preview, 4294967295u},
        // Not a screen saver's call.
        CallCase{{"/x"}}, CallCase{{"/p"}}, CallCase{{"/p", "abc"}}, CallCase{{"/p:"}}, CallCase{{"/p", "12x"}},
        CallCase{{"/p", "-5"}}, CallCase{{"/p", "+5"}}, CallCase{{"/p", " 5"}},
        CallCase{{"/p", "99999999999999999999999"}}, CallCase{{"/sx"}}, CallCase{{"/"}}, CallCase{{"s"}},
        CallCase{{""}}, CallCase{{"--version"}}));

// ---- The screen saver's settings in the registry ----

constexpr wchar_t SettingsKey[] = L"Software\\Quorvane";

// Each test starts and ends with no settings stored.
class SaverSettingsTest : public testing::Test {
protected:
    // Removing the key both before and after each test means that values left by an earlier failed
    // test or run never reach the next one.
    void SetUp() override { Remove(); }
    void TearDown() override { Remove(); }

    static void Remove()
    {
        // RegDeleteTreeW removes the key with all its values and subkeys; a key that is already
        // absent is accepted as well.
        const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, SettingsKey);
        ASSERT_TRUE(status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) << status;
    }

    // Stores a value as another program (or a person with regedit) might.
    static void Put(const wchar_t* name, DWORD type, const void* data, DWORD size)
    {
        // Creates the key if it is missing, opened for writing only.
        HKEY key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, SettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // The size is in bytes, so a string must pass its terminator too, as the REG_SZ case does.
        EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // Stores the value as a four-byte REG_DWORD, the only type the loader reads.
    static void PutDword(const wchar_t* name, DWORD value) { Put(name, REG_DWORD, &value, sizeof value); }

    // Reads a value back without the loader. Because any type is accepted, the REG_DWORD check
    // here is what turns a value of another type into nullopt, as it does for a missing value; a
    // value larger than four bytes fails the call itself.
    static std::optional<DWORD> Stored(const wchar_t* name)
    {
        DWORD value = 0, size = sizeof value, type = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, SettingsKey, name, RRF_RT_ANY, &type, &value, &size) != ERROR_SUCCESS ||
            type != REG_DWORD)
            return std::nullopt;
        return value;
    }
};

TEST_F(SaverSettingsTest, DefaultsWithoutTheKey)
{
    const win::SaverSettings settings = win::LoadSaverSettings();
    // With nothing stored, interval and pause are 10 each and squares are 11 pixels, not following
    // the text size.
    EXPECT_EQ(settings.interval, 10);
    EXPECT_EQ(settings.pause, 10);
    EXPECT_EQ(settings.square, (view::SquareChoice{11, false}));
}

// A stored square size out of range is taken at the nearest bound, and
// any number above 1 for following the text size as 1.
TEST_F(SaverSettingsTest, StoredSquareIsClamped)
{
    // pixels and automatic are the raw stored numbers; loaded is what LoadSaverSettings must turn
    // them into.
    struct Case {
        DWORD pixels, automatic;
        view::SquareChoice loaded;
    };
    // 2 becomes 3 and 65 becomes 64, so the range is 3 to 64. 0xFFFFFFFF still becomes 64 and not
    // something negative, and an automatic value of 7 reads as true.
    for (const Case& c : {Case{2, 0, {3, false}}, Case{65, 0, {64, false}}, Case{0xFFFFFFFF, 7, {64, true}}}) {
        // Each case clears the key first so that it sees none of the values the case before it
        // wrote.
        Remove();
        PutDword(L"Square", c.pixels);
        PutDword(L"SquareAuto", c.automatic);
        EXPECT_EQ(win::LoadSaverSettings().square, c.loaded) << c.pixels << " " << c.automatic;
    }
}

TEST_F(SaverSettingsTest, RoundTrip)
{
    // The square's size and whether it follows the monitor's text size
    // are stored as two numbers.
    for (const win::SaverSettings stored : {win::SaverSettings{1, 0, {3, false}}, win::SaverSettings{37, 45, {16, true}},
                                            win::SaverSettings{1000, 3600, {64, false}}}) {
        // Between them the three records reach each bound: interval 1 and 1000, pause 0 and 3600,
        // square 3 and 64.
        ASSERT_TRUE(win::StoreSaverSettings(stored));
        // The raw values are checked before loading, so the names and the DWORD type in the
        // registry are fixed, not only the round trip.
        EXPECT_EQ(Stored(L"Interval"), DWORD(stored.interval));
        EXPECT_EQ(Stored(L"Pause"), DWORD(stored.pause));
        EXPECT_EQ(Stored(L"Square"), DWORD(stored.square.pixels));
        EXPECT_EQ(Stored(L"SquareAuto"), DWORD(stored.square.automatic));
        const win::SaverSettings loaded = win::LoadSaverSettings();
        EXPECT_EQ(loaded.interval, stored.interval);
        EXPECT_EQ(loaded.pause, stored.pause);
        EXPECT_EQ(loaded.square, stored.square);
    }
}

// What is stored out of range is taken at the nearest bound; a value of
// another type, or none, leaves that setting at its default.
TEST_F(SaverSettingsTest, StoredValuesAreClamped)
{
    // An empty optional means that value is not written at all.
    struct Case {
        std::optional<DWORD> interval, pause;
        int expectedInterval, expectedPause;
    };
    // Interval 0 reads as 1, and both 5000 and 0xFFFFFFFF read as 1000. Pause 3601 and 0xFFFFFFFF
    // read as 3600, while 0 stays 0. A missing value gives its default of 10 while the other value
    // is still read.
    for (const Case& c : {Case{0, 3601, 1, 3600}, Case{5000, 0, 1000, 0}, Case{0xFFFFFFFF, 0xFFFFFFFF, 1000, 3600},
                          Case{1000, 3600, 1000, 3600}, Case{std::nullopt, 20, 10, 20}, Case{20, std::nullopt, 20, 10}}) {
        Remove();
        if (c.interval)
            PutDword(L"Interval", *c.interval);
        if (c.pause)
            PutDword(L"Pause", *c.pause);
        const win::SaverSettings loaded = win::LoadSaverSettings();
        EXPECT_EQ(loaded.interval, c.expectedInterval) << c.interval.value_or(0);
        EXPECT_EQ(loaded.pause, c.expectedPause) << c.pause.value_or(0);
    }
}

TEST_F(SaverSettingsTest, ValuesOfAnotherTypeAreIgnored)
{
    // Neither the string nor the 64-bit number is a DWORD, so both settings stay at 10 instead of
    // reading 50.
    const wchar_t text[] = L"50";
    Put(L"Interval", REG_SZ, text, sizeof text);
    const unsigned long long wide = 50;
    Put(L"Pause", REG_QWORD, &wide, sizeof wide);
    const win::SaverSettings loaded = win::LoadSaverSettings();
    EXPECT_EQ(loaded.interval, 10);
    EXPECT_EQ(loaded.pause, 10);
}

// ---- Pictures written to files ----

// A folder of its own in the temporary folder, removed with what is in it.
class Folder {
public:
    Folder()
    {
        wchar_t base[MAX_PATH + 1];
        // GetTempPathW returns the length without the terminator, and the path it gives ends in a
        // backslash, so the name is appended directly.
        const DWORD n = GetTempPathW(MAX_PATH + 1, base);
        // A name no other folder has, not even one an earlier run left.
        static int count = 0;
        do
            path_ = std::wstring(base, n) + L"quorvane-win-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                    std::to_wstring(++count);
        while (!CreateDirectoryW(path_.c_str(), nullptr) && GetLastError() == ERROR_ALREADY_EXISTS);
        // CreateDirectoryW failing for any other reason also ends the loop; this check then
        // reports it instead of letting the test run without its folder.
        if (GetFileAttributesW(path_.c_str()) == INVALID_FILE_ATTRIBUTES)
            ADD_FAILURE() << "cannot make " << win::Utf8(path_) << ": " << GetLastError();
    }
    ~Folder()
    {
        // Names returns a complete list with its search already closed, so deleting entries cannot
        // disturb the listing.
        for (const std::wstring& name : Names()) {
            const std::wstring path = path_ + L"\\" + name;
            // The attributes are cleared first so that a file a test made read-only can still be
            // deleted; an entry that is not a file is tried as an empty directory.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (!DeleteFileW(path.c_str()))
                RemoveDirectoryW(path.c_str());
        }
        // This succeeds only once the folder is empty.
        RemoveDirectoryW(path_.c_str());
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // Wide gives the path for the system's W calls, and Path gives the same path in UTF-8 for
    // win::Files. An empty name yields the folder's path with a trailing backslash.
    std::wstring Wide(const std::wstring& name) const { return path_ + L"\\" + name; }
    std::string Path(const std::wstring& name) const { return win::Utf8(Wide(name)); }

    // The names in the folder as the system lists them, sorted.
    std::vector<std::wstring> Names() const
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        // The \* pattern lists every entry; a folder that cannot be searched gives an empty list.
        const HANDLE search = FindFirstFileW((path_ + L"\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return names;
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..")
                names.push_back(name);
        } while (FindNextFileW(search, &found));
        FindClose(search);
        // Sorted, so tests can compare against a fixed vector whatever order the file system uses.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::wstring path_;
};

std::string Contents(const std::wstring& path)
{
    // Every share mode is allowed so that reading works while another handle is open. A failure
    // returns a text naming the error, which then shows in the comparison.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "(cannot open: " + std::to_string(GetLastError()) + ")";
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    // Reads 64 KiB at a time until ReadFile fails or reports zero bytes at the end; the 3 MiB case
    // takes many reads.
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

// The system's own text for an error, as FormatMessage gives it.
std::string SystemText(DWORD error)
{
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // through the buffer argument, hence the cast of &text; LocalFree then releases it. Language 0
    // lets the system choose.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // When FormatMessageW fails, n is 0 and the text is empty, which ExpectSystemReason reports as
    // missing.
    const std::string message = n ? win::Utf8(std::wstring(text, n)) : std::string();
    LocalFree(text);
    return message;
}

// A reason is the system's text for one of the errors given, on one line
// without the closing full stop.
void ExpectSystemReason(const std::optional<std::string>& reason, std::initializer_list<DWORD> errors)
{
    // The reason must exist, fit on one line and not end with a full stop.
    ASSERT_TRUE(reason.has_value());
    EXPECT_FALSE(reason->empty());
    EXPECT_EQ(reason->find_first_of("\r\n"), std::string::npos) << *reason;
    EXPECT_NE(reason->back(), '.') << *reason;
    std::string texts;
    for (const DWORD error : errors) {
        const std::string text = SystemText(error);
        ASSERT_FALSE(text.empty()) << "no text for error " << error;
        // A match needs the system text to begin with the reason and to have only full stops and
        // line breaks after it. A text "X." followed by CR LF therefore matches the reason "X".
        if (text.rfind(*reason, 0) == 0 && text.find_first_not_of(".\r\n", reason->size()) == std::string::npos)
            return;
        // Collects each text tried so that a failure shows all of them.
        texts += " '" + text + "'";
    }
    ADD_FAILURE() << "reason '" << *reason << "', system texts" << texts;
}

TEST(Files, WriteMakesAFileAndLeavesNothingElse)
{
    Folder folder;
    win::Files files;
    // The cases are an empty file, a few binary bytes, and 3 MiB, which is more than one read
    // buffer.
    for (const std::string& bytes : {std::string(), std::string("\x89PNG\r\n\x1a\n", 8), std::string(3 << 20, 'q')}) {
        // Check on a name that does not exist yet gives no reason.
        EXPECT_EQ(files.Check(folder.Path(L"picture.png")), std::nullopt);
        ASSERT_EQ(files.Write(folder.Path(L"picture.png"), bytes), std::nullopt);
        EXPECT_EQ(Contents(folder.Wide(L"picture.png")), bytes);
        // Only the target remains after a write, so any temporary file used along the way must be
        // gone.
        EXPECT_EQ(folder.Names(), std::vector<std::wstring>{L"picture.png"});
        // The file is deleted each round so that the next Check again sees a missing file.
        ASSERT_TRUE(DeleteFileW(folder.Wide(L"picture.png").c_str()));
    }
}

TEST(Files, WriteReplacesAnExistingFileWhole)
{
    Folder folder;
    win::Files files;
    struct Case {
        std::string old, bytes;
    };
    // Shorter over longer, longer over shorter, and empty over full: the new contents must never
    // keep the tail of the old.
    for (const Case& c : {Case{std::string(100000, 'o'), "new"}, Case{"old", std::string(100000, 'n')},
                          Case{"old", ""}}) {
        ASSERT_EQ(files.Write(folder.Path(L"picture.png"), c.old), std::nullopt);
        ASSERT_EQ(files.Write(folder.Path(L"picture.png"), c.bytes), std::nullopt);
        EXPECT_EQ(Contents(folder.Wide(L"picture.png")), c.bytes);
        EXPECT_EQ(folder.Names(), std::vector<std::wstring>{L"picture.png"});
    }
}

// A file that another program holds open, sharing neither writing nor
// deleting, cannot be replaced: it keeps its bytes, the reason is the
// system's, and no temporary file is left beside it.
TEST(Files, WriteThatFailsKeepsTheOldFile)
{
    Folder folder;
    win::Files files;
    ASSERT_EQ(files.Write(folder.Path(L"picture.png"), "old"), std::nullopt);
    // This handle shares reading only, so opening the file elsewhere to write or delete it fails
    // until the handle closes.
    const HANDLE held =
        CreateFileW(folder.Wide(L"picture.png").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const auto reason = files.Write(folder.Path(L"picture.png"), "new bytes");
    // The handle is closed before the expectations run, so a failed check cannot leave it open.
    CloseHandle(held);
    // Either error is accepted, depending on whether the share mode or the access check refuses
    // first.
    ExpectSystemReason(reason, {ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION});
    EXPECT_EQ(Contents(folder.Wide(L"picture.png")), "old");
    EXPECT_EQ(folder.Names(), std::vector<std::wstring>{L"picture.png"});
}

TEST(Files, ReadOnlyFileIsRefused)
{
    Folder folder;
    win::Files files;
    ASSERT_EQ(files.Write(folder.Path(L"picture.png"), "old"), std::nullopt);
    // The Folder destructor clears this attribute again so that it can delete the file.
    ASSERT_TRUE(SetFileAttributesW(folder.Wide(L"picture.png").c_str(), FILE_ATTRIBUTE_READONLY));
    ExpectSystemReason(files.Check(folder.Path(L"picture.png")), {ERROR_ACCESS_DENIED});
    ExpectSystemReason(files.Write(folder.Path(L"picture.png"), "new"), {ERROR_ACCESS_DENIED});
    EXPECT_EQ(Contents(folder.Wide(L"picture.png")), "old");
    EXPECT_EQ(folder.Names(), std::vector<std::wstring>{L"picture.png"});
}

// A relative name is taken from the current folder, a name like C:name
// from drive C's current folder; the temporary file goes beside the target.
TEST(Files, RelativeNamesAreResolved)
{
    Folder folder;
    win::Files files;
    // The first two characters of the folder's path: the drive letter and its colon.
    const std::wstring drive = folder.Wide(L"").substr(0, 2);
    ASSERT_EQ(drive[1], L':');
    wchar_t previous[MAX_PATH + 1];
    // The current folder belongs to the whole process, so it is saved here and put back after the
    // writes.
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH + 1, previous), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(folder.Wide(L"").c_str()));
    EXPECT_EQ(files.Write("relative.png", "one"), std::nullopt);
    // A drive letter with no backslash is resolved from that drive's current folder, which is the
    // folder just made current.
    EXPECT_EQ(files.Write(win::Utf8(drive) + "drive-relative.png", "two"), std::nullopt);
    ASSERT_TRUE(SetCurrentDirectoryW(previous));
    // In sorted order the drive-relative name comes first.
    EXPECT_EQ(folder.Names(), (std::vector<std::wstring>{L"drive-relative.png", L"relative.png"}));
    EXPECT_EQ(Contents(folder.Wide(L"relative.png")), "one");
    EXPECT_EQ(Contents(folder.Wide(L"drive-relative.png")), "two");
}

TEST(Files, UnicodeNameIsKeptExactly)
{
    Folder folder;
    win::Files files;
    // Latin with accents, CJK, and characters outside the BMP (surrogate
    // pairs in UTF-16).
    const std::wstring name = L"Bild-\u00e4\u00f6\u00fc-\u8ff7\u8def-\U0001F42D-\U0001D11E.png";
    const std::string path = folder.Path(name);
    // The UTF-8 path must hold the four-byte form of the character outside the BMP, the same form
    // the Conversion cases use.
    EXPECT_NE(path.find("\xF0\x9F\x90\xAD"), std::string::npos);
    EXPECT_EQ(files.Check(path), std::nullopt);
    ASSERT_EQ(files.Write(path, "maze"), std::nullopt);
    // The listed name must match exactly, surrogates included, so no character is lost or replaced
    // on the way through UTF-8.
    EXPECT_EQ(folder.Names(), std::vector<std::wstring>{name});
    EXPECT_EQ(Contents(folder.Wide(name)), "maze");
}

TEST(Files, DevicesAreRefused)
{
    Folder folder;
    win::Files files;
    // Each reserved name is tried inside a real folder and also bare, and "aux" without an
    // extension. Check and Write give the same fixed text, not a system reason.
    for (const wchar_t* name : {L"NUL.png", L"con.png", L"COM1.png", L"LPT9.png", L"aux"}) {
        SCOPED_TRACE(win::Utf8(name));
        EXPECT_EQ(files.Check(folder.Path(name)), "a device, not a regular file");
        EXPECT_EQ(files.Write(folder.Path(name), "maze"), "a device, not a regular file");
        EXPECT_EQ(files.Write(win::Utf8(name), "maze"), "a device, not a regular file");
    }
    EXPECT_EQ(files.Check("\\\\.\\PhysicalDrive0.png"), "a device, not a regular file");
    EXPECT_EQ(files.Write("\\\\.\\PhysicalDrive0.png", "maze"), "a device, not a regular file");
    // No refused call leaves anything in the folder.
    EXPECT_EQ(folder.Names(), std::vector<std::wstring>{});
}

TEST(Files, DirectoriesAreRefused)
{
    Folder folder;
    win::Files files;
    ASSERT_TRUE(CreateDirectoryW(folder.Wide(L"pictures.png").c_str(), nullptr));
    // With or without a trailing backslash, the directory is recognized as one and nothing is
    // written into it.
    for (const std::string& path : {folder.Path(L"pictures.png"), folder.Path(L"pictures.png") + "\\"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(files.Check(path), "a directory, not a regular file");
        EXPECT_EQ(files.Write(path, "maze"), "a directory, not a regular file");
    }
    EXPECT_EQ(folder.Names(), std::vector<std::wstring>{L"pictures.png"});
}

TEST(Files, MissingFolderIsTheSystemsReason)
{
    Folder folder;
    win::Files files;
    for (const wchar_t* name : {L"missing\\picture.png", L"missing\\deeper\\picture.png"}) {
        SCOPED_TRACE(win::Utf8(name));
        // The expected error comes from the system itself, by creating the file directly, so the
        // test does not fix which code a missing folder gives at each depth.
        const HANDLE file =
            CreateFileW(folder.Wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        // GetLastError is read straight after CreateFileW, before any other call can change it.
        const DWORD error = GetLastError();
        ASSERT_EQ(file, INVALID_HANDLE_VALUE);
        ExpectSystemReason(files.Check(folder.Path(name)), {error});
        ExpectSystemReason(files.Write(folder.Path(name), "maze"), {error});
    }
    // Neither Check nor Write creates the missing folders.
    EXPECT_EQ(folder.Names(), std::vector<std::wstring>{});
}

// A path, and whether NamesADevice must call it a device.
struct DeviceCase {
    const wchar_t* path;
    bool device;
};

// Shows the path in UTF-8, quoted, in the name of a failing case.
void PrintTo(const DeviceCase& c, std::ostream* out)
{
    *out << "'" << win::Utf8(c.path) << "'";
}

class NamesADeviceTest : public testing::TestWithParam<DeviceCase> {};

TEST_P(NamesADeviceTest, Tells)
{
    EXPECT_EQ(win::NamesADevice(GetParam().path), GetParam().device);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NamesADeviceTest,
    testing::Values(
        // The reserved names, in any case, with any extension, in any folder.
        DeviceCase{L"NUL", true}, DeviceCase{L"nul.png", true}, DeviceCase{L"Con.tar.gz", true},
        DeviceCase{L"PRN.png", true}, DeviceCase{L"C:\\pictures\\aux.png", true},
        DeviceCase{L"pictures/Com1.png", true}, DeviceCase{L"COM9", true}, DeviceCase{L"lpt1.png", true},
        DeviceCase{L"LPT9.png", true}, DeviceCase{L"conin$", true}, DeviceCase{L"CONOUT$.png", true},
        DeviceCase{L"con .png", true}, DeviceCase{L"C:nul", true}, DeviceCase{L"NUL:", true},
        DeviceCase{L"COM1:", true}, DeviceCase{L"COM\u00B9.png", true}, DeviceCase{L"lpt\u00B3", true},
        // The device namespace.
        DeviceCase{L"\\\\.\\PhysicalDrive0.png", true}, DeviceCase{L"//./COM1", true},
        DeviceCase{L"\\\\.\\C:\\picture.png", true}, DeviceCase{L"\\\\?\\GLOBALROOT\\Device\\Null", true},
        DeviceCase{L"\\\\?\\PhysicalDrive0", true},
        // Ordinary names, some only like a device's.
        DeviceCase{L"picture.png", false}, DeviceCase{L"nullish.png", false}, DeviceCase{L"console.png", false},
        DeviceCase{L"COM0.png", false}, DeviceCase{L"COM10.png", false}, DeviceCase{L"LPT.png", false},
        DeviceCase{L"COMA.png", false}, DeviceCase{L"C:\\con\\picture.png", false}, DeviceCase{L"nul\\a.png", false},
        DeviceCase{L"C:\\pictures\\", false}, DeviceCase{L"", false},
        // Long-path names of files.
        DeviceCase{L"\\\\?\\C:\\pictures\\picture.png", false},
        DeviceCase{L"\\\\?\\UNC\\server\\share\\picture.png", false},
        DeviceCase{L"\\\\server\\share\\picture.png", false}));

// ---- UTF-8 <-> UTF-16 ----

TEST(Conversion, RoundTrips)
{
    struct Case {
        std::string utf8;
        std::wstring utf16;
    };
    // Each pair must convert exactly to the other in both directions. The last case gives its
    // length explicitly so that the embedded NUL stays in both strings, and the conversions must
    // not stop at it.
    for (const Case& c : {
             Case{"", L""},
             Case{"maze.png", L"maze.png"},
             Case{"\xC3\xA4\xC3\xB6\xC3\xBC", L"\u00e4\u00f6\u00fc"},
             Case{"\xE8\xBF\xB7\xE8\xB7\xAF", L"\u8ff7\u8def"},
             // Outside the BMP: four bytes in UTF-8, a surrogate pair in UTF-16.
             Case{"\xF0\x9F\x90\xAD", L"\xD83D\xDC2D"},
             Case{"a\xF0\x9D\x84\x9E" "b\xF0\x9F\x90\xAD\xF0\x9F\x90\xAD", L"a\U0001D11Eb\U0001F42D\U0001F42D"},
             Case{std::string("nul\0byte", 8), std::wstring(L"nul\0byte", 8)},
         }) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(win::Wide(c.utf8), c.utf16);
        EXPECT_EQ(win::Utf8(c.utf16), c.utf8);
    }
    // wchar_t holds 16 bits here, so a single character outside the BMP takes two units.
    EXPECT_EQ(std::wstring(L"\U0001F42D").size(), 2u);
}

}  // namespace
