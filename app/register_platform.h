// File and process services of the registration, one implementation per platform.
#pragma once
#include <string>

// Where Debian's xscreensaver looks for its display modes.
#define FX_XSCREENSAVER_HACK_DIR "/usr/libexec/xscreensaver"

// Writes text to path atomically (a temporary file beside it, flushed, renamed over it),
// keeping the mode of an existing file; a symbolic link is followed so that the link stays,
// and a target that is not a regular file is refused.
bool fxWriteFileAtomic(const std::string& path, const std::string& text, std::string* why);
// Copies the file at from to to (replaced atomically); false with *why.
bool fxCopyFile(const std::string& from, const std::string& to, std::string* why);
// Starts the first of the programs that exists on PATH, detached, without waiting; the
// name of the one started, or empty.
std::string fxStartFirstProgram(const char* const* names);
