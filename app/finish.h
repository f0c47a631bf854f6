#pragma once

#include <QString>

class TForm1;

// Saves the form's picture when its first run ends. A failure is reported on
// standard error at once and leaves cli::ExitFailure in `status`; the
// window stays open either way.
void SaveWhenFinished(TForm1& form, const QString& path, int scale, int& status);
