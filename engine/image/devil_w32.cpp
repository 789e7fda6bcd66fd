// Pictures through the Windows Imaging Component (in progress): the binding fails softly until
// it is written.
#include "image/devil_internal.h"

#include <cstddef>

#include "base/trace.h"
#include "image/canvas.h"

static bool localLoaded = false;

void fxSetDevilLibraries(const char*, const char*) {}

bool fxLoadDevil()
{
    err("failed to load the imaging component: not yet on this platform\n");
    return localLoaded;
}

void fxUnloadDevil() {}

bool fxDevilLoaded()
{
    return localLoaded;
}

FXDevilPict::FXDevilPict() : frame(nullptr), pixels(nullptr), width(0), height(0), rgba(nullptr) {}
FXDevilPict::~FXDevilPict()
{
    Release();
}
void FXDevilPict::Release()
{
    frame = nullptr;
    pixels = nullptr;
    rgba = nullptr;
    width = height = 0;
}
bool FXDevilPict::OpenFile(const char*)
{
    return false;
}
bool FXDevilPict::OpenMemory(int, const void*, int, const char*)
{
    return false;
}
bool FXDevilPict::OpenEntry(FXPackage*, int)
{
    return false;
}
bool FXDevilPict::Convert()
{
    return false;
}
const unsigned char* FXDevilPict::Row(int y) const
{
    return rgba + (size_t)y * width * 4;
}
bool FXDevilPict::Measure()
{
    return false;
}
