#pragma once

#include <string>

class FormWindow;

// Saves the form's picture when its first run ends. A failure is reported on
// standard error at once and leaves cli::ExitFailure in `status`; the
// window stays open either way. `path` is the bytes the command line gave.
void SaveWhenFinished(FormWindow& window, const std::string& path, int scale, int& status);
