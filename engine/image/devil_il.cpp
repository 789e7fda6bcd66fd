// The DevIL binding: the two libraries and their twenty entry points, bound all or none at
// run time, and the two-step decode helper.
#include "image/devil_internal.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/trace.h"
#include "image/canvas.h"
#include "image/devil_il.h"

// Binds DevIL at run time through a table of function pointers and decodes pictures with it.
// fxLoadDevil opens both libraries, fills the pointers from localImports and starts DevIL; if
// anything is missing it undoes the binding and leaves the pointers null. localLoaded records
// whether the binding is complete. A picture goes through Decode and Measure, then Convert makes
// an RGBA clone and Row reads from it. Decode calls the pointers without a test, so a successful
// fxLoadDevil must come first, and pictures should be released before fxUnloadDevil, since Release
// deletes nothing afterwards.
FXLIB ilDLL = nullptr;
FXLIB iluDLL = nullptr;

FXilInit pilInit = nullptr;
FXilShutDown pilShutDown = nullptr;
FXilEnable pilEnable = nullptr;
FXilDisable pilDisable = nullptr;
FXilSetInteger pilSetInteger = nullptr;
FXilGenImages pilGenImages = nullptr;
FXilDeleteImages pilDeleteImages = nullptr;
FXilBindImage pilBindImage = nullptr;
FXilGetInteger pilGetInteger = nullptr;
FXilLoadImage pilLoadImage = nullptr;
FXilLoadL pilLoadL = nullptr;
FXilSaveImage pilSaveImage = nullptr;
FXilCloneCurImage pilCloneCurImage = nullptr;
FXilConvertImage pilConvertImage = nullptr;
FXilCopyPixels pilCopyPixels = nullptr;
FXilSetPixels pilSetPixels = nullptr;
FXilGetData pilGetData = nullptr;
FXiluScale piluScale = nullptr;
FXiluImageParameter piluImageParameter = nullptr;
FXilTexImage pilTexImage = nullptr;

static const char* const localDefaultIL = "libIL.so.1";
static const char* const localDefaultILU = "libILU.so.1";
static char localNameIL[256] = "libIL.so.1";
static char localNameILU[256] = "libILU.so.1";
static bool localLoaded = false;
static char localWhy[640];  // why the last binding failed

// Copies at most 255 characters and terminates by hand, as strncpy adds no null when the source
// fills the limit; longer names are cut.
static void localSetName(char* dst, const char* src, const char* fallback)
{
    if (!src) src = fallback;
    std::strncpy(dst, src, 255);
    dst[255] = 0;
}

// Takes effect at the next load or preload. localPreloadLock does not cover the names, so set them
// before fxPreloadDevil may run on another thread.
void fxSetDevilLibraries(const char* il, const char* ilu)
{
    localSetName(localNameIL, il, localDefaultIL);
    localSetName(localNameILU, ilu, localDefaultILU);
}

// One entry of the resolution table: where the pointer lives and which library has it.
struct localImport {
    const char* name;
    // Held untyped so that pointers of different function types share one table; written with
    // memcpy.
    void* slot;  // address of the function pointer
    bool fromIlu;
};

// Resolved in this order; the first missing one fails the whole binding.
static const localImport localImports[] = {
    {"ilInit", static_cast<void*>(&pilInit), false},
    {"ilShutDown", static_cast<void*>(&pilShutDown), false},
    {"ilEnable", static_cast<void*>(&pilEnable), false},
    {"ilDisable", static_cast<void*>(&pilDisable), false},
    {"ilSetInteger", static_cast<void*>(&pilSetInteger), false},
    {"ilGenImages", static_cast<void*>(&pilGenImages), false},
    {"ilDeleteImages", static_cast<void*>(&pilDeleteImages), false},
    {"ilBindImage", static_cast<void*>(&pilBindImage), false},
    {"ilGetInteger", static_cast<void*>(&pilGetInteger), false},
    {"ilLoadImage", static_cast<void*>(&pilLoadImage), false},
    {"ilLoadL", static_cast<void*>(&pilLoadL), false},
    {"ilSaveImage", static_cast<void*>(&pilSaveImage), false},
    {"ilCloneCurImage", static_cast<void*>(&pilCloneCurImage), false},
    {"ilConvertImage", static_cast<void*>(&pilConvertImage), false},
    {"ilCopyPixels", static_cast<void*>(&pilCopyPixels), false},
    {"ilSetPixels", static_cast<void*>(&pilSetPixels), false},
    {"ilGetData", static_cast<void*>(&pilGetData), false},
    {"iluScale", static_cast<void*>(&piluScale), true},
    {"iluImageParameter", static_cast<void*>(&piluImageParameter), true},
    {"ilTexImage", static_cast<void*>(&pilTexImage), false},
};

// Looked up beside the binding, not part of it: only the reason in an error line needs it.
typedef ILenum (*FXilGetError)();
static FXilGetError localGetError = nullptr;

// Afterwards every table pointer is null again, also those a failed binding had already filled.
static void localForgetImports()
{
    void* none = nullptr;
    for (const localImport& imp : localImports) std::memcpy(imp.slot, &none, sizeof none);
    localGetError = nullptr;
}

// Opens the libraries and fills the table but does not start DevIL. Each failure leaves its reason
// in localWhy for fxLoadDevil to log.
static bool localLoadImports()
{
    trc("loading devil\n");
    localWhy[0] = 0;
    ilDLL = fxLoadLibrary(localNameIL);
    if (!ilDLL) {
        std::snprintf(localWhy, sizeof localWhy, "can't load %s (%s)", localNameIL, fxLibraryError());
        err("failed to load DevIL: %s\n", localWhy);
        return false;
    }
    iluDLL = fxLoadLibrary(localNameILU);
    if (!iluDLL) {
        std::snprintf(localWhy, sizeof localWhy, "can't load %s (%s)", localNameILU, fxLibraryError());
        err("failed to load ILU: %s\n", localWhy);
        fxFreeLibrary(ilDLL);
        // Nulled because fxLoadDevil goes on to localUnloadImports, which would otherwise free the
        // handle a second time.
        ilDLL = nullptr;
        return false;
    }
    for (const localImport& imp : localImports) {
        void* proc = fxGetProc(imp.fromIlu ? iluDLL : ilDLL, imp.name);
        if (!proc) {
            std::snprintf(localWhy, sizeof localWhy, "%s has no entry point %s",
                          imp.fromIlu ? localNameILU : localNameIL, imp.name);
            // Both libraries stay open and the table is half filled here; fxLoadDevil clears up
            // through localUnloadImports.
            return false;
        }
        std::memcpy(imp.slot, &proc, sizeof proc);
    }
    // May be null without failing the binding; localDevilError tests for it.
    void* getError = fxGetProc(ilDLL, "ilGetError");
    std::memcpy(&localGetError, &getError, sizeof getError);
    trc("loading ok\n");
    return true;
}

// Works from any state, including nothing loaded. ilShutDown has to run while its library is still
// mapped, and localLoaded is read before it is cleared.
static void localUnloadImports()
{
    trc("unload devil\n");
    if (ilDLL) {
        // Only a binding that got as far as ilInit is shut down: a half-resolved one never
        // started DevIL.
        if (pilShutDown && localLoaded) pilShutDown();
        fxFreeLibrary(ilDLL);
    }
    if (iluDLL) fxFreeLibrary(iluDLL);
    ilDLL = nullptr;
    iluDLL = nullptr;
    localLoaded = false;
    localForgetImports();
}

bool fxLoadDevil()
{
    if (localLoaded) return true;  // bound already: a second call must not stack ilInit calls
    if (localLoadImports()) {
        // Runs only with the table complete; localLoaded is set after it, so that ilShutDown is
        // paired with a real ilInit.
        pilInit();
        localLoaded = true;
        return true;
    }
    err("failed to load devil libraries: %s\n", localWhy);
    localUnloadImports();
    return false;
}

// References taken ahead of the binding by fxPreloadDevil, on another thread than the binding's.
static std::mutex localPreloadLock;
// Kept apart from ilDLL and iluDLL, so a failed binding does not drop them; only fxUnloadDevil
// does.
static FXLIB localPreloadIL = nullptr;
static FXLIB localPreloadILU = nullptr;

// A repeated call opens only what is still missing. A failure is silent here, since fxLoadDevil
// opens the names itself and reports it.
void fxPreloadDevil()
{
    std::lock_guard<std::mutex> hold(localPreloadLock);
    if (!localPreloadIL) localPreloadIL = fxLoadLibrary(localNameIL);
    if (!localPreloadILU) localPreloadILU = fxLoadLibrary(localNameILU);
}

void fxUnloadDevil()
{
    localUnloadImports();
    std::lock_guard<std::mutex> hold(localPreloadLock);
    if (localPreloadIL) fxFreeLibrary(localPreloadIL);
    if (localPreloadILU) fxFreeLibrary(localPreloadILU);
    localPreloadIL = nullptr;
    localPreloadILU = nullptr;
}

bool fxDevilLoaded()
{
    return localLoaded;
}

// ---- FXDevilPict ----------------------------------------------------------------------------

FXDevilPict::FXDevilPict()
    : img(0), clone(0), hasImg(false), hasClone(false), width(0), height(0), rgba(nullptr)
{
}

FXDevilPict::~FXDevilPict()
{
    Release();
}

// Can be called repeatedly. After fxUnloadDevil the delete pointer is null, so the images are just
// forgotten; rgba goes too because it points into the clone's data.
void FXDevilPict::Release()
{
    if (localLoaded) {
        if (hasImg) pilDeleteImages(1, &img);
        if (hasClone) pilDeleteImages(1, &clone);
    }
    hasImg = hasClone = false;
    img = clone = 0;
    rgba = nullptr;
    width = height = 0;
}

// Reads the image currently bound, so the caller binds it first. width, height and bottomUp change
// only once both limits hold.
bool FXDevilPict::Measure()
{
    int w = pilGetInteger(IL_IMAGE_WIDTH);
    int h = pilGetInteger(IL_IMAGE_HEIGHT);
    if (w <= 0 || h <= 0 || w > FX_MAX_IMAGE_SIDE || h > FX_MAX_IMAGE_SIDE) return false;
    // Keeps the RGBA size within int, computed in 64 bits: 30000 x 20000 pixels would need
    // 2,400,000,000 bytes, above 2,147,483,647.
    if ((long long)w * h * 4 > INT_MAX) return false;
    width = w;
    height = h;
    bottomUp = pilGetInteger(IL_IMAGE_ORIGIN) == IL_ORIGIN_LOWER_LEFT;
    return true;
}

// DevIL's last error code for the refusal line (0 when it can't be asked).
static unsigned localDevilError()
{
    unsigned code = 0;
    // Reads until DevIL answers 0, which uses the codes up so that a later refusal does not report
    // them.
    if (localGetError)
        for (ILenum e; (e = localGetError()) != 0;) code = e;  // the oldest is the cause; keep the last
    return code;
}

// DevIL's error codes by name, with what they mean, for the refusal line.
static const char* localDevilErrorName(unsigned code)
{
    switch (code) {
        case 0x0000: return "IL_NO_ERROR (DevIL gave no reason)";
        case 0x0501: return "IL_INVALID_ENUM";
        case 0x0502: return "IL_OUT_OF_MEMORY";
        case 0x0503: return "IL_FORMAT_NOT_SUPPORTED";
        case 0x0504: return "IL_INTERNAL_ERROR";
        case 0x0505: return "IL_INVALID_VALUE";
        case 0x0506: return "IL_ILLEGAL_OPERATION";
        case 0x0507: return "IL_ILLEGAL_FILE_VALUE (a value in the file is out of range)";
        case 0x0508: return "IL_INVALID_FILE_HEADER";
        case 0x0509: return "IL_INVALID_PARAM";
        case 0x050A: return "IL_COULD_NOT_OPEN_FILE";
        case 0x050B: return "IL_INVALID_EXTENSION";
        case 0x050C: return "IL_FILE_ALREADY_EXISTS";
        case 0x050D: return "IL_OUT_FORMAT_SAME";
        case 0x050E: return "IL_STACK_OVERFLOW";
        case 0x050F: return "IL_STACK_UNDERFLOW";
        case 0x0510: return "IL_INVALID_CONVERSION";
        case 0x0511: return "IL_BAD_DIMENSIONS";
        case 0x0512: return "IL_FILE_READ_ERROR (the data ended early or could not be read)";
        case 0x05E1: return "IL_LIB_GIF_ERROR";
        case 0x05E2: return "IL_LIB_JPEG_ERROR";
        case 0x05E3: return "IL_LIB_PNG_ERROR";
        case 0x05E4: return "IL_LIB_TIFF_ERROR";
        case 0x05E5: return "IL_LIB_MNG_ERROR";
        case 0x05FF: return "IL_UNKNOWN_ERROR";
        default: return "an unknown DevIL error";
    }
}

// What OpenMemory leaves to DevIL: the checked picture, in its own type.
bool FXDevilPict::Decode(int type, const void* bytes, int size, const char* what)
{
    pilGenImages(1, &img);
    // Set before the load, so that Release deletes the image even if decoding fails. An earlier
    // image must be released first, as img is overwritten.
    hasImg = true;
    pilBindImage(img);
    if (!pilLoadL((ILenum)type, bytes, (ILuint)size)) {
        unsigned code = localDevilError();
        err("picture %s refused: DevIL error %s (0x%04x)\n", what, localDevilErrorName(code), code);
        return false;
    }
    if (!Measure()) {
        err("picture %s refused: size outside the limits\n", what);
        return false;
    }
    return true;
}

bool FXDevilPict::Convert()
{
    rgba = nullptr;
    // width is positive only after Measure accepted the picture.
    if (!localLoaded || !hasImg || width <= 0) return false;
    pilBindImage(img);
    clone = pilCloneCurImage();
    if (!clone) return false;
    hasClone = true;
    // Conversion works on the bound image; binding the clone leaves the decoded original in its
    // own format.
    pilBindImage(clone);
    if (!pilConvertImage(IL_RGBA, IL_UNSIGNED_BYTE)) return false;
    // The clone must still be the picture that was measured, in 4-byte pixels.
    if (pilGetInteger(IL_IMAGE_WIDTH) != width || pilGetInteger(IL_IMAGE_HEIGHT) != height ||
        pilGetInteger(IL_IMAGE_BPP) != 4 ||
        (long long)pilGetInteger(IL_IMAGE_SIZE_OF_DATA) < (long long)width * height * 4)
        return false;
    // The memory belongs to the clone and is usable until Release; callers must not free it.
    rgba = pilGetData();
    return rgba != nullptr;
}

// Needs a successful Convert and y in 0..height - 1; neither is checked. With width 100, row 2
// starts at byte 800.
const unsigned char* FXDevilPict::Row(int y) const
{
    return rgba + (size_t)y * width * 4;
}
