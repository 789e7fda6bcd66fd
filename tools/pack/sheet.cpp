// The sheet verb: a contact sheet of a package, every picture as a thumbnail with its number.
#include <cstdio>

#include "art.h"
#include "image/canvas.h"
#include "pack.h"
#include "package/package.h"

int fxPackSheet(const char* package, const char* out)
{
    std::fprintf(stderr, "ashfx-pack: sheet of %s to %s: not built yet\n", package, out);
    return 1;
}

int fxPackObj2Model(const char* in, const char* out)
{
    std::fprintf(stderr, "ashfx-pack: obj2model %s %s: not built yet\n", in, out);
    return 1;
}
