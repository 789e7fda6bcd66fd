// Registering the saver with xscreensaver for the current user: its entry in the programs
// list of ~/.xscreensaver, added without losing or reordering anything that is there.
#pragma once
#include <string>

// The saver's name in xscreensaver's list.
#define FX_SAVER_NAME "Pyrelume"

// The programs-list line for the given shell command ("ashfx --root" or a quoted path), written
// so that xscreensaver's reader of the file hands its shell exactly that command.
std::string fxProgramsEntry(const std::string& command);

// Adds entry as the last program of the "programs" resource of an xscreensaver settings
// text. Every line stays as it is, except that the list's former last line gains the
// continuation that every other entry line has ("\n\"). A text without the resource gets one
// at its end, holding defaults (the system list, may be empty) and the entry. False with
// *why when the text already lists a program running command's file (nothing to do).
bool fxAddToPrograms(const std::string& text, const std::string& entry, const std::string& programFile,
                     const std::string& defaults, std::string* out, std::string* why);

// The value lines of the "*programs:" resource in xscreensaver's app-defaults text (without
// the resource's own line), or empty.
std::string fxDefaultPrograms(const std::string& appDefaults);

// The whole installation for the current user (HOME): reads ~/.xscreensaver (or starts from
// the system's defaults), adds the saver, keeps a backup "~/.xscreensaver.ashfx-backup" of an
// existing file and writes the new one atomically, then starts xscreensaver's settings
// program when a display and the program exist. Says what it did on standard output; false
// with a message on standard error when it could not.
bool fxRegisterSaver(const std::string& programPath);

// The command xscreensaver runs for the program at programPath: the bare name when it lives
// in xscreensaver's own directory of display modes, else the path quoted for the shell.
std::string fxSaverCommand(const std::string& programPath);
// Whether the program's path can be written into the settings so that the daemon's shell
// runs exactly that file: absolute, and no line ends or other control characters (a tab is
// fine). False with *why otherwise.
bool fxSaverPathWritable(const std::string& programPath, std::string* why);
