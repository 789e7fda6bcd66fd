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

#include "art.h"
#include "image/canvas.h"
#include "image/font_ft.h"
#include "pack.h"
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

// Files written while building, removed again when the builder ends.
class localWork {
public:
    std::string dir;
    std::vector<std::string> files;

    ~localWork()
    {
        for (const std::string& f : files) std::remove(f.c_str());
        if (!dir.empty()) rmdir(dir.c_str());
    }
    bool Create(const char* out)
    {
        std::string tmpl = std::string(out) + ".parts-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) {
            std::fprintf(stderr, "ashfx-pack: cannot make a work directory beside %s: %s\n", out,
                         std::strerror(errno));
            return false;
        }
        dir = buf.data();
        return true;
    }
    std::string Path(const char* name)
    {
        files.push_back(dir + "/" + name);
        return files.back();
    }
};

static long long localFileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

class localBuilder {
public:
    FXPackage pkg;
    localWork work;
    FXArtFonts fonts = {nullptr, nullptr, nullptr, nullptr};
    bool verbose = false;
    bool failed = false;

    ~localBuilder() { fxPackCloseFonts(&fonts); }

    // Writes a picture and queues it as entry id.
    void Picture(int id, const char* file, const FXArtImage& img)
    {
        if (failed) return;
        const std::string path = work.Path(file);
        if (!img.Save(path.c_str(), 0x5eedu + (unsigned)id)) {
            std::fprintf(stderr, "ashfx-pack: cannot write picture %s\n", path.c_str());
            failed = true;
            return;
        }
        pkg.AddDataFile(id, path.c_str());
        if (verbose)
            std::printf("  %4d  %-34s %4dx%-4d %8lld bytes\n", id, file, img.w, img.h, localFileSize(path));
    }
};

static void localPictures(localBuilder* b)
{
    FXArtImage img;
    FXCanvas::SetJpegQuality(92);
    fxArtBanner(&img, b->fonts);
    b->Picture(FX_ENTRY_BANNER, "banner.png", img);
    fxArtPreview(&img, 512, 384, b->fonts);
    b->Picture(FX_ENTRY_PREVIEW, "preview.jpg", img);
    fxArtLabel(&img, b->fonts);
    b->Picture(FX_ENTRY_LABEL, "label.png", img);
    // 1792 x 1152 sits between 16:9 and 4:3, so stars stay nearly round on either screen.
    fxArtBackground(&img, 1792, 1152);
    b->Picture(FX_ENTRY_BACKGROUND, "background.jpg", img);
    fxArtCorona(&img, 1024);
    b->Picture(FX_ENTRY_CORONA, "corona.png", img);
    fxArtRays(&img, 1024);
    b->Picture(FX_ENTRY_RAYS, "rays.png", img);
    fxArtLens(&img, 1024, 640);
    b->Picture(FX_ENTRY_LENS, "lens.png", img);
    fxArtCubeInner(&img, 512);
    b->Picture(FX_ENTRY_CUBE_INNER, "cube_inner.jpg", img);
    fxArtCubeOuter(&img, 512);
    b->Picture(FX_ENTRY_CUBE_OUTER, "cube_outer.png", img);
}

int fxPackBuild(const char* out, bool verbose)
{
    const auto t0 = std::chrono::steady_clock::now();
    localBuilder b;
    b.verbose = verbose;
    if (!fxPackOpenFonts(&b.fonts) || !b.work.Create(out)) return 1;
    // Textures and libraries that models refer to are numbered behind the show's entries.
    b.pkg.baseId = FX_PACK_FIRST_FREE;
    localPictures(&b);
    if (b.failed) return 1;
    if (!b.pkg.Save(out, 0)) {
        std::fprintf(stderr, "ashfx-pack: cannot write %s\n", out);
        return 1;
    }
    b.pkg.DeleteTmpFiles();
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("ashfx-pack: %s: %d entries, %lld bytes, %.1f s\n", out, b.pkg.ids.count, localFileSize(out),
                secs);
    return 0;
}
