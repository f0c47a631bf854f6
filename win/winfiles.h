#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "outputfiles.h"

namespace win {

// Pictures written the Windows way: a name is UTF-8 from the wide command
// line; the bytes go to a temporary file in the target's folder, are
// flushed to the disk and moved over the target only when complete.
// Device names (CON, NUL, COM1, \\.\...) and folders are refused.
class Files final : public cli::OutputFiles {
public:
    std::optional<std::string> Check(const std::string& path) override;
    std::optional<std::string> Write(const std::string& path, std::string_view bytes) override;
};

// Whether the last component of `path` is one of the names Windows keeps
// for devices (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any extension), or
// the path goes through the device namespace.
bool NamesADevice(const std::wstring& path);

}  // namespace win
