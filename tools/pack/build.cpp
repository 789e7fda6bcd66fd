// The build verb: draws every picture, writes the models and the animation, and saves them
// as one package through the engine's package writer.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/tempfile.h"
#include "base/trace.h"
#include "image/canvas.h"
#include "image/font_ft.h"
#include "pack.h"
#include "pack_build.h"
#include "package/package.h"

// The fonts are part of the artwork's look: a build insists on DejaVu (Debian's
// fonts-dejavu-core) rather than whatever fontconfig would fall back to, so that two machines
// with the package installed build the same bytes.
static FXFontFT* localFont(const char* pattern, int pixels)
{
    FXFontFT* f = new FXFontFT;
    if (!f->Create(pattern, pixels) || !std::strstr(f->file.str, "DejaVu")) {
        std::fprintf(
            stderr,
            "ashfx-pack: font \"%s\" not found through fontconfig (got \"%s\"); install fonts-dejavu-core\n",
            pattern, f->file.str);
        delete f;
        return nullptr;
    }
    return f;
}

bool fxPackOpenFonts(FXArtFonts* fonts)
{
    fonts->title = localFont("DejaVu Sans:bold", 26);
    fonts->body = localFont("DejaVu Sans", 19);
    fonts->label = localFont("DejaVu Sans:bold", 72);
    fonts->desktop = localFont("DejaVu Sans", 13);
    if (fonts->title && fonts->body && fonts->label && fonts->desktop) return true;
    fxPackCloseFonts(fonts);
    return false;
}

void fxPackCloseFonts(FXArtFonts* fonts)
{
    delete fonts->title;
    delete fonts->body;
    delete fonts->label;
    delete fonts->desktop;
    fonts->title = fonts->body = fonts->label = fonts->desktop = nullptr;
}

FXPackWork::~FXPackWork()
{
    for (const std::string& f : files) std::remove(f.c_str());
    if (!dir.empty()) rmdir(dir.c_str());
}

bool FXPackWork::Create(const std::string& beside)
{
    std::string tmpl = beside + ".parts-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        std::fprintf(stderr, "ashfx-pack: cannot make a work directory beside %s: %s\n", beside.c_str(),
                     std::strerror(errno));
        return false;
    }
    dir = buf.data();
    return true;
}

static long long localFileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

FXPackBuilder::~FXPackBuilder()
{
    fxPackCloseFonts(&fonts);
    pkg.Destroy();
    gl.SetAct(false);
    gl.Destroy();
    fxSetEnv(nullptr);
}

bool FXPackBuilder::CreateDevice()
{
    if (!gl.CreateHeadless(16, 16) || !gl.SetAct(true)) {
        std::fprintf(stderr,
                     "ashfx-pack: no headless OpenGL (EGL on Mesa) to load the model textures with\n");
        return false;
    }
    fxSetEnv(&gl);
    return true;
}

void FXPackBuilder::Report(int id, const char* file, const char* what)
{
    if (!verbose) return;
    char num[16] = "";
    if (id >= 0) std::snprintf(num, sizeof num, "%d", id);
    std::printf("  %5s  %-22s %-26s %9lld bytes\n", num, file, what, localFileSize(file));
}

// Writes the picture into the work directory and reports it under the number given.
static bool localWrite(FXPackBuilder* b, int id, const char* file, const FXArtImage& img)
{
    b->work.Keep(file);
    if (!img.Save(file, fxArtHash((unsigned)img.w, (unsigned)img.h, 0x5eedu))) {
        std::fprintf(stderr, "ashfx-pack: cannot write picture %s/%s\n", b->work.dir.c_str(), file);
        return false;
    }
    char what[64];
    std::snprintf(what, sizeof what, "%dx%d picture", img.w, img.h);
    b->Report(id, file, what);
    return true;
}

bool FXPackBuilder::Texture(const char* file, const FXArtImage& img)
{
    return localWrite(this, -1, file, img);
}

bool FXPackBuilder::Picture(int id, const char* file, const FXArtImage& img)
{
    if (!localWrite(this, id, file, img)) return false;
    pkg.AddDataFile(id, file);
    return true;
}

static bool localPictures(FXPackBuilder* b)
{
    FXArtImage img;
    FXCanvas::SetJpegQuality(92);
    fxArtBanner(&img, b->fonts);
    if (!b->Picture(FX_ENTRY_BANNER, "banner.png", img)) return false;
    fxArtPreview(&img, 512, 384, b->fonts);
    if (!b->Picture(FX_ENTRY_PREVIEW, "preview.jpg", img)) return false;
    fxArtLabel(&img, b->fonts);
    if (!b->Picture(FX_ENTRY_LABEL, "label.png", img)) return false;
    // The full-screen pictures are 4:3, the shape the show's layout was drawn for: the show
    // crops them to other shapes, so stars and rings stay round on any screen.
    fxArtBackground(&img, 1920, 1440);
    if (!b->Picture(FX_ENTRY_BACKGROUND, "background.jpg", img)) return false;
    fxArtCorona(&img, 1024);
    if (!b->Picture(FX_ENTRY_CORONA, "corona.png", img)) return false;
    fxArtRays(&img, 1024);
    if (!b->Picture(FX_ENTRY_RAYS, "rays.png", img)) return false;
    fxArtLens(&img, 1024, 768);
    if (!b->Picture(FX_ENTRY_LENS, "lens.png", img)) return false;
    // The grain of the burning rim lies still on the screen (16:9, the common shape).
    fxArtEmbers(&img, 1024, 576);
    if (!b->Picture(FX_ENTRY_EMBERS, "embers.jpg", img)) return false;
    // Large screens get pictures sharp at 3840 x 2160 (the show picks them by the screen's
    // size); the smaller ones keep memory and start-up low on common screens.
    fxArtBackground(&img, 3840, 2880);
    if (!b->Picture(FX_ENTRY_BACKGROUND_LARGE, "background_large.jpg", img)) return false;
    fxArtRays(&img, 2048);
    if (!b->Picture(FX_ENTRY_RAYS_LARGE, "rays_large.png", img)) return false;
    // The cube's faces cover up to 0.4 of the shorter side: 864 pixels at 3840 x 2160.
    fxArtCubeInner(&img, 1024);
    if (!b->Picture(FX_ENTRY_CUBE_INNER, "cube_inner.jpg", img)) return false;
    fxArtCubeOuter(&img, 1024);
    if (!b->Picture(FX_ENTRY_CUBE_OUTER, "cube_outer.png", img)) return false;
    return true;
}

// Model libraries go through temporary files of the engine ($TMPDIR, else /tmp): a build
// that can't make one would leave models naming libraries that are not in the package, so it
// stops at once, saying where it tried.
static bool localTempUsable()
{
    FXStr probe;
    fxClearLastError();
    if (!fxMakeTempFile("ashfx-pack-probe-", &probe)) {
        const char* tmp = getenv("TMPDIR");
        std::fprintf(stderr,
                     "ashfx-pack: no temporary file can be made (%s); set TMPDIR to a writable directory "
                     "(it is %s)\n",
                     fxLastError(), tmp ? (tmp[0] ? tmp : "empty, so /tmp is used") : "unset, so /tmp is used");
        return false;
    }
    std::remove(probe.str);
    return true;
}

int fxPackBuild(const char* out, bool verbose)
{
    const auto t0 = std::chrono::steady_clock::now();
    std::string target;
    if (!fxPackAbsolute(out, &target)) return 1;
    FXPackBuilder b;
    b.verbose = verbose;
    if (!fxPackOpenFonts(&b.fonts) || !localTempUsable() || !b.work.Create(target)) return 1;
    if (chdir(b.work.dir.c_str()) != 0) {
        std::fprintf(stderr, "ashfx-pack: cannot enter %s: %s\n", b.work.dir.c_str(), std::strerror(errno));
        return 1;
    }
    b.pkg.baseDir = b.work.dir.c_str();
    // Textures and libraries that models refer to are numbered behind the show's entries.
    b.pkg.baseId = FX_PACK_FIRST_FREE;
    if (!localPictures(&b) || !b.CreateDevice() || !fxPackModels(&b) || !fxPackAnimation(&b)) return 1;
    if (!b.pkg.Save(target.c_str(), 0)) {
        std::fprintf(stderr, "ashfx-pack: cannot write %s\n", target.c_str());
        return 1;
    }
    b.pkg.DeleteTmpFiles();
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("ashfx-pack: %s: %d entries, %lld bytes, %.1f s\n", out, b.pkg.ids.count,
                localFileSize(target), secs);
    return 0;
}
