// Fresh temporary files for build steps that hand data on through a file.
#pragma once
#include "base/strings.h"

// Creates a new, empty file that no one else can have made or opened (readable and writable
// by the user only) in the user's temporary directory ($TMPDIR, else /tmp) and gives its path.
// The name starts with prefix. False, with an err line, when no file could be made.
bool fxMakeTempFile(const char* prefix, FXStr* path);
