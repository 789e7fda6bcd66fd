// Internal to the engine: what paths.cpp, paths_posix.cpp and paths_ft.cpp share.
#pragma once
#include <cstddef>

// Adds a backslash when the path holds one, otherwise "/" (an empty path becomes "/"), unless
// it already ends in either separator. The buffer must have room for one more character.
void localAddPathEnding(char* path);
void localRemovePathEnding(char* path);
void localRemovePathLeading(char* path);

// The fonts folder (paths_ft.cpp): the first existing directory of fontconfig's list, else
// /usr/share/fonts when it exists, else empty. out has size bytes.
void fxFindFontsDir(char* out, size_t size);
