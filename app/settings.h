// The settings file: one text value, the data directory, in a per-user file of the XDG layout
// ($XDG_CONFIG_HOME, then each of $XDG_CONFIG_DIRS) holding a line "path=<directory>".
#pragma once
#include <cstddef>

// Size of the value with its terminating NUL; a longer value counts as missing.
#define FX_SETTINGS_VALUE_BYTES 520

// The file's place below a configuration directory.
#define FX_SETTINGS_SUBPATH "zelmco/Screensavers/Pyrelume"

// The longest data directory the show can use: the engine's paths hold 259 bytes. A longer
// value is refused where it is read, with a note, as if there were none.
#define FX_DATA_DIR_CHARS 259

// Reads the data directory into out (size bytes, at most FX_SETTINGS_VALUE_BYTES used).
// The first settings file that holds a "path" line decides; a value that does not fit
// leaves out empty. Returns true when a value was read; otherwise out is empty and, like a
// missing registry key, nothing else happens.
bool fxReadSettings(char* out, size_t size);

// What the last fxReadSettings skipped or refused and why (a FIFO or directory in a
// settings file's place, a file too large, a byte-order mark, a rejected value), one line
// each ending in "\n"; empty when nothing. Shared static buffer.
const char* fxSettingsNotes();

// $HOME when it is an absolute path, else null: a relative or empty HOME is ignored
// everywhere (settings, the log's place, registration).
const char* fxHomeDirectory();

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
// writable, has room and holds no ashfx.log that is anything but the user's own regular file;
// else "ashfx/ashfx.log" below the first of $XDG_STATE_HOME, ~/.local/state and
// $XDG_RUNTIME_DIR where that directory is the user's own and writable by nobody else
// (created 0700 when missing). Never a fixed directory shared with other users. Empty, with
// the reasons on standard error, when there is no safe place: then there is no log.
const char* fxLogFile(const char* dataDir);
