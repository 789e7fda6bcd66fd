// The settings file: one text value, the data directory, in a per-user file of the XDG layout
// ($XDG_CONFIG_HOME, then each of $XDG_CONFIG_DIRS) holding a line "path=<directory>".
#pragma once
#include <cstddef>

// Size of the value with its terminating NUL; a longer value counts as missing.
#define FX_SETTINGS_VALUE_BYTES 520

// The file's place below a configuration directory.
#define FX_SETTINGS_SUBPATH "zelmco/Screensavers/Pyrelume"

// Reads the data directory into out (size bytes, at most FX_SETTINGS_VALUE_BYTES used).
// The first settings file that holds a "path" line decides; a value that does not fit
// leaves out empty. Returns true when a value was read; otherwise out is empty and, like a
// missing registry key, nothing else happens.
bool fxReadSettings(char* out, size_t size);

// The settings file that was read (empty: none holds a "path" line) and the one a user
// writes to ($XDG_CONFIG_HOME or ~/.config). Shared static buffers.
const char* fxSettingsFileRead();
const char* fxSettingsFileUser();

// The data directory the show runs from: the settings value when there is one, else the
// build tree's package directory when the program runs from its build tree, else the
// directory the build installs the package to.
const char* fxDataDirectory();
// Where that default comes from ("settings file", "build tree" or "installation").
const char* fxDataDirectorySource();

// The trace log for a full-screen run: "ashfx.log" in the data directory when that is
// writable, else in $XDG_STATE_HOME/ashfx/ (default ~/.local/state/ashfx/, created).
const char* fxLogFile(const char* dataDir);
