// File-system services of the settings and the defaults, one implementation per platform.
#pragma once
#include <cstddef>
#include <string>

// Reads a regular file of at most maxBytes into text; false when it is missing, not a
// regular file, unreadable or larger, with *why (when given) saying which ("is a FIFO ...",
// "is 70000 bytes, too large ..."); *why is empty when the file simply does not exist.
bool fxReadSmallFile(const char* path, size_t maxBytes, std::string* text, std::string* why = nullptr);
// Whether the directory exists and the process may create files in it.
bool fxDirWritable(const char* dir);
// Whether the trace log may go into the data directory dir: it is writable, its file system
// has room, and an "ashfx.log" already there is the user's own regular file with one link.
// False otherwise; *why is empty when dir is simply not writable, else the reason.
bool fxDataDirTakesLog(const char* dir, std::string* why);
// Makes "base/ashfx" (base and its missing parents created 0700) for the log and checks that
// each of base and base/ashfx that was there before is a directory of the user's own that
// nobody else may write to, and that it has room and no foreign "ashfx.log". *dir is
// base/ashfx; false with *why otherwise.
bool fxPrivateLogDir(const std::string& base, std::string* dir, std::string* why);
// Creates the directory and its missing parents (mode 0700 for new ones); true when it exists.
bool fxMakeDirs(const char* dir);
// The running program's file (absolute), empty when unknown.
std::string fxExePath();
// The build tree's package directory when the program runs from its build tree, else null.
const char* fxBuildTreeDataDir();
// For a program installed as <prefix>/libexec/xscreensaver/ashfx: <prefix>/share/ashfx when
// it exists, else null.
const char* fxInstalledDataDirBesideProgram();
