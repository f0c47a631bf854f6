#pragma once

#include <QString>

class FormWindow;

// Saves the form's picture when its first run ends. A failure is reported on
// standard error at once and leaves cli::ExitFailure in `status`; the
// window stays open either way.
void SaveWhenFinished(FormWindow& window, const QString& path, int scale, int& status);
