// File-system services of the settings and the defaults, one implementation per platform.
#pragma once
#include <cstddef>
#include <string>

// Reads a regular file of at most maxBytes into text; false when it is missing, not a
// regular file, unreadable or larger.
bool fxReadSmallFile(const char* path, size_t maxBytes, std::string* text);
// Whether the directory exists and the process may create files in it.
bool fxDirWritable(const char* dir);
// Creates the directory and its missing parents (mode 0700 for new ones); true when it exists.
bool fxMakeDirs(const char* dir);
// The running program's file (absolute), empty when unknown.
std::string fxExePath();
// The build tree's package directory when the program runs from its build tree, else null.
const char* fxBuildTreeDataDir();
// For a program installed as <prefix>/libexec/xscreensaver/ashfx: <prefix>/share/ashfx when
// it exists, else null.
const char* fxInstalledDataDirBesideProgram();
