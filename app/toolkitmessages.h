#pragma once

namespace platform {

// The toolkit's own messages, as the program's user should see them. Until
// ToolkitStarted, what the toolkit says is held back: when it gives up
// (it cannot connect to the display the probe found, and would abort) the
// program says so in one line and exits with status 2 instead, and its
// reasons are dropped; otherwise they come out then. A broken connection
// to the X server, found at the start or later, ends the program with one
// line and status 1 in place of whatever the toolkit says about it. The
// complaint about a missing XDG_RUNTIME_DIR, which the toolkit works
// around by itself, is dropped. Install before the application object.
void CatchToolkitMessages();

// The application object is there: held messages come out, and later
// ones as they come.
void ToolkitStarted();

}  // namespace platform
