// ashfx-rows: decodes pictures with the engine's decoder and writes their rows as they arrive,
// for comparing one platform's decoder with another's.
//
//   ashfx-rows OUTDIR FILE...
//
// A FILE that is a package (by its "ashfx.dat"-style content: anything the package reader
// loads) gives one output per picture entry, OUTDIR/<file name>-<entry number>.rows; any other
// FILE gives OUTDIR/<file name>.rows. A .rows file holds the width and height (32-bit little
// endian) and then the rows, top row as delivered first, four bytes (R, G, B, A) per pixel; a
// picture the decoder refuses gives an empty .rows file. OUTDIR/index.txt gets one line per
// output: its name, a tab, the FILE as given, a tab, the entry number (-1 for a picture file).
// Exit status: 0 done, 1 usage or no decoder, 2 an output not written.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/fileio.h"
#include "base/trace.h"
#include "image/canvas.h"
#include "package/package.h"

static std::string localBaseName(const std::string& path)
{
    size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

// The canvas's image part (refused: nothing) into path.
static bool localWrite(const std::string& path, const FXCanvas* c, bool ok)
{
    FXSafeSave save;
    if (!save.Begin(path.c_str(), "rows")) return false;
    FILE* f = save.File();
    if (ok) {
        fxWriteInt32(f, c->imgWidth);
        fxWriteInt32(f, c->imgHeight);
        for (int y = 0; y < c->imgHeight; y++)
            std::fwrite(c->data + (size_t)y * c->width, 4, (size_t)c->imgWidth, f);
    }
    return save.Commit();
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: ashfx-rows OUTDIR FILE...\n");
        return 1;
    }
    if (!fxLoadDevil()) {
        std::fprintf(stderr, "ashfx-rows: no picture decoder\n");
        return 1;
    }
    const std::string out = argv[1];
    FILE* index = std::fopen((out + "/index.txt").c_str(), "a");
    if (!index) {
        std::fprintf(stderr, "ashfx-rows: can't write %s/index.txt\n", out.c_str());
        return 2;
    }
    int status = 0;
    for (int i = 2; i < argc; i++) {
        const std::string file = argv[i];
        FXPackage pkg;
        if (pkg.Load(file.c_str())) {
            for (int k = 0; k < pkg.ids.count; k++) {
                int id = (int)(intptr_t)pkg.ids.items[k];
                int type = pkg.GetDataType(id);
                if (type == FX_TYPE_NONE) continue;
                FXCanvas c;
                c.detectTrans = false;
                bool ok = c.CreateFromPictCN(&pkg, id);
                std::string name = localBaseName(file) + "-" + std::to_string(id) + ".rows";
                if (!localWrite(out + "/" + name, &c, ok)) status = 2;
                std::fprintf(index, "%s\t%s\t%d\n", name.c_str(), file.c_str(), id);
            }
            continue;
        }
        FXCanvas c;
        c.detectTrans = false;
        bool ok = c.CreateFromPict(file.c_str());
        std::string name = localBaseName(file) + ".rows";
        if (!localWrite(out + "/" + name, &c, ok)) status = 2;
        std::fprintf(index, "%s\t%s\t-1\n", name.c_str(), file.c_str());
    }
    if (std::fclose(index) != 0) status = 2;
    fxUnloadDevil();
    return status;
}
