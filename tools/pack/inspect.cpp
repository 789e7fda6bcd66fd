// Package inspection verbs: the entry list with what each entry is, and extraction of one
// entry's bytes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "base/fileio.h"
#include "base/strings.h"
#include "image/canvas.h"
#include "pack.h"
#include "package/package.h"

// Turns a package into a readable listing, or one of its entries into a file. Listing loads the
// package and walks its parallel id, type and size lists by index, describing pictures by decoding
// them and other records by the magic string they start with. The role text comes from the id
// alone, so it tells what the number stands for in the show, not what the bytes hold. Extraction
// finds a record by id and writes its stored bytes unchanged.
const char* fxPackEntryRole(int id)
{
    switch (id) {
        case FX_ENTRY_BANNER:
            return "error banner";
        case FX_ENTRY_PREVIEW:
            return "preview picture";
        case FX_ENTRY_MEDALLION:
            return "logo medallion model";
        case FX_ENTRY_LABEL:
            return "logo label picture";
        case FX_ENTRY_SUN_CORE:
            return "sun core model";
        case FX_ENTRY_FLAME1:
            return "sun flame shell 1";
        case FX_ENTRY_FLAME2:
            return "sun flame shell 2";
        case FX_ENTRY_FLAME3:
            return "sun flame shell 3";
        case FX_ENTRY_BACKGROUND:
            return "background picture";
        case FX_ENTRY_CORONA:
            return "second background layer (corona)";
        case FX_ENTRY_RAYS:
            return "turning background layer (rays)";
        case FX_ENTRY_LENS:
            return "lens overlay";
        case FX_ENTRY_EMBERS:
            return "grain of the burning rim";
        case FX_ENTRY_BACKGROUND_LARGE:
            return "background picture for large screens";
        case FX_ENTRY_RAYS_LARGE:
            return "rays for large screens";
        case FX_ENTRY_REASSEMBLY:
            return "reassembly animation";
        case FX_ENTRY_CUBE_INNER:
            return "demo cube inner picture";
        case FX_ENTRY_CUBE_OUTER:
            return "demo cube outer picture";
        default:
            return "";
    }
}

// Null means the type is no picture, which sends fxPackDescribe on to read the record itself.
static const char* localTypeName(int type)
{
    switch (type) {
        case FX_TYPE_BMP:
            return "BMP";
        case FX_TYPE_JPG:
            return "JPEG";
        case FX_TYPE_PNG:
            return "PNG";
        case FX_TYPE_TGA:
            return "TGA";
        case FX_TYPE_GIF:
            return "GIF";
        default:
            return nullptr;
    }
}

// The index is a position in the package's lists; the id found there is what the lookups take.
std::string fxPackDescribe(FXPackage* pkg, int index)
{
    const int id = pkg->ids.GetInt(index), type = pkg->types.GetInt(index);
    char buf[160];
    if (const char* t = localTypeName(type)) {
        FXCanvas c;
        // The DevIL test comes first, so without the library no decode is tried and a PNG reads
        // just "PNG picture", with no claim that it is broken.
        if (fxDevilLoaded() && c.CreateFromPictCN(pkg, id))
            std::snprintf(buf, sizeof buf, "%s picture %dx%d%s", t, c.imgWidth, c.imgHeight,
                          c.opaque ? "" : " with alpha");
        else
            std::snprintf(buf, sizeof buf, "%s picture%s", t, fxDevilLoaded() ? " (does not decode)" : "");
        return buf;
    }
    FXPackageData* rec = pkg->GetDataPtr(id);
    if (!rec) return "no data";
    FXStr magic, name, lib;
    rec->ReadString(&magic);
    // This points into magic's own text, so magic must stay unchanged while m is in use; name and
    // library go into strings of their own.
    const char* m = magic.str;
    if (!std::strcmp(m, "zm02") || !std::strcmp(m, "zm03")) {
        rec->ReadString(&name);
        rec->ReadString(&lib);
        // The reads moved through the package's own record, so both paths rewind it for whoever
        // reads it next.
        rec->Reseek();
        return std::string("model (") + m + ") \"" + name.str + "\", library " +
               (lib.IsEmpty() ? "none" : lib.str);
    }
    rec->Reseek();
    if (!std::strcmp(m, "za03")) return "animation (za03)";
    return "record (material library or other data)";
}

static bool localLoad(FXPackage* pkg, const char* path)
{
    // Opened only so that errno can give the reason in the message; the package is loaded by path
    // below.
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "ashfx-pack: cannot open %s: %s\n", path, std::strerror(errno));
        return false;
    }
    std::fclose(f);
    if (!pkg->Load(path) || pkg->ids.count == 0) {
        std::fprintf(stderr, "ashfx-pack: %s is not a package or holds no entries\n", path);
        return false;
    }
    return true;
}

int fxPackList(const char* package)
{
    FXPackage pkg;
    if (!localLoad(&pkg, package)) return 1;
    // Must run before the loop, where fxPackDescribe asks whether DevIL is loaded; if it is not,
    // the list still prints, without picture sizes.
    fxLoadDevil();  // picture sizes when DevIL is there
    // Wider than the int sizes it adds: three entries of 1,000,000,000 bytes already pass the int
    // limit of 2,147,483,647.
    long long total = 0;
    std::printf("%6s %6s %10s  %s\n", "entry", "type", "bytes", "content");
    for (int i = 0; i < pkg.ids.count; i++) {
        const int id = pkg.ids.GetInt(i);
        const std::string what = fxPackDescribe(&pkg, i);
        const char* role = fxPackEntryRole(id);
        std::printf("%6d %6d %10d  %s%s%s\n", id, pkg.types.GetInt(i), pkg.sizes.GetInt(i), what.c_str(),
                    *role ? " - " : "", role);
        total += pkg.sizes.GetInt(i);
    }
    std::printf("%d entries, %lld bytes of data\n", pkg.ids.count, total);
    return 0;
}

bool fxPackWriteFile(const char* path, const void* bytes, size_t n)
{
    FXSafeSave save;
    if (!save.Begin(path, "ashfx-pack")) {
        std::fprintf(stderr, "ashfx-pack: cannot create %s\n", path);
        return false;
    }
    // A short write skips Commit and fails; with n of 0 the counts match, so an empty entry still
    // goes on to Commit.
    if (std::fwrite(bytes, 1, n, save.File()) != n || !save.Commit()) {
        std::fprintf(stderr, "ashfx-pack: cannot write %s\n", path);
        return false;
    }
    return true;
}

int fxPackExtract(const char* package, const char* entryText, const char* file)
{
    int id = 0;
    // Checked before the package is opened; a bad number returns 2, other failures return 1.
    if (!fxParseInt(entryText, &id)) {
        std::fprintf(stderr, "ashfx-pack: entry number expected, got \"%s\"\n", entryText);
        return 2;
    }
    FXPackage pkg;
    if (!localLoad(&pkg, package)) return 1;
    FXPackageData* rec = pkg.GetDataPtr(id);
    if (!rec) {
        std::fprintf(stderr, "ashfx-pack: %s has no entry %d\n", package, id);
        return 1;
    }
    if (!fxPackWriteFile(file, rec->start, (size_t)rec->size)) return 1;
    std::printf("entry %d: %d bytes written to %s\n", id, rec->size, file);
    return 0;
}

// Joins text only: "out/a" in /work becomes "/work/out/a", ".." stays as written and the file need
// not exist. The build calls this before it changes directory, or a relative target would land in
// the work directory.
bool fxPackAbsolute(const char* out, std::string* abs)
{
    if (out[0] == '/') {
        *abs = out;
        return true;
    }
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) {
        std::fprintf(stderr, "ashfx-pack: cannot tell the current directory: %s\n", std::strerror(errno));
        return false;
    }
    *abs = std::string(cwd) + "/" + out;
    return true;
}
