// The package builder's verbs and the table of entries it makes.
#pragma once
#include <string>

class FXPackage;
struct FXArtFonts;

// Entry numbers the show reads; numbers from FX_PACK_FIRST_FREE on are handed out by the
// name server to the textures and material libraries that models refer to.
enum {
    FX_ENTRY_BANNER = 0,
    FX_ENTRY_PREVIEW = 1,
    FX_ENTRY_MEDALLION = 4,
    FX_ENTRY_LABEL = 5,
    FX_ENTRY_SUN_CORE = 11,
    FX_ENTRY_FLAME1 = 13,
    FX_ENTRY_FLAME2 = 15,
    FX_ENTRY_FLAME3 = 17,
    FX_ENTRY_BACKGROUND = 18,
    FX_ENTRY_CORONA = 19,
    FX_ENTRY_RAYS = 20,
    FX_ENTRY_LENS = 21,
    FX_ENTRY_EMBERS = 22,
    // Larger pictures for large screens, loaded instead of 18 and 20 there (the corona is a
    // soft glow that a larger picture would not make sharper).
    FX_ENTRY_BACKGROUND_LARGE = 23,
    FX_ENTRY_RAYS_LARGE = 25,
    FX_ENTRY_REASSEMBLY = 72,
    FX_ENTRY_CUBE_INNER = 73,
    FX_ENTRY_CUBE_OUTER = 74,
    FX_PACK_FIRST_FREE = 100,
};

// What an entry number holds in the show ("" for numbers it does not read).
const char* fxPackEntryRole(int id);
// A short description of an entry from its type and first bytes: "PNG picture 640x128",
// "model (zm03)" and the like.
std::string fxPackDescribe(FXPackage* pkg, int index);

// Fonts by family through fontconfig; false with a message when one is missing.
bool fxPackOpenFonts(FXArtFonts* fonts);
void fxPackCloseFonts(FXArtFonts* fonts);

// The verbs; each returns the process exit status and prints its own errors.
int fxPackBuild(const char* out, bool verbose);
int fxPackList(const char* package);
int fxPackExtract(const char* package, const char* entryText, const char* file);
int fxPackSheet(const char* package, const char* out);
int fxPackObj2Model(const char* in, const char* out);

// The path made absolute against the current directory (for verbs that change it).
bool fxPackAbsolute(const char* path, std::string* abs);
// Writes bytes to a file (replacing it); false with a message on failure.
bool fxPackWriteFile(const char* path, const void* bytes, size_t n);
