// ashfx-info: what the engine finds on this machine and whether the show can run on it; the
// first thing to run when the saver shows its banner instead of the show. Attaches a device (a
// window when an X display works, else headless), prints the driver, the extensions the show
// needs, the framebuffer, DevIL and the fonts, draws one frame and reads it back.
//   ashfx-info [--headless] [--save frame.png] [--log trace.log]
// Exit status: 0 the show can run, 1 it can't (each missing piece is named), 2 bad arguments.
#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ashfx-info.h"
#include "base/paths.h"
#include "base/trace.h"
#include "geom/material.h"
#include "geom/mesh.h"
#include "image/canvas.h"
#include "image/font_ft.h"
#include "render/gl.h"

// Probes the machine in a fixed order and prints rows of findings; a requirement that fails adds a
// line to localMissing, and an empty list at the end means exit status 0. localAttach must come
// first, since the GL strings, extension flags, framebuffer sizes and test frame are read from its
// device while that is current. DevIL and the fonts are probed even when no device attached. A
// frame is saved only once DevIL has loaded, and the device is destroyed before its window closes.
#define LOCAL_SIZE 64

struct localOptions {
    bool headless = false;
    const char* save = nullptr;
    const char* log = nullptr;
};

// An option without its value, such as a final --save, fails the i + 1 test and ends in the usage
// text like an unknown word.
static bool localParse(int argc, char** argv, localOptions* o)
{
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (std::strcmp(a, "--headless") == 0) {
            o->headless = true;
        } else if (std::strcmp(a, "--save") == 0 && i + 1 < argc) {
            o->save = argv[++i];
        } else if (std::strcmp(a, "--log") == 0 && i + 1 < argc) {
            o->log = argv[++i];
        } else {
            std::fprintf(stderr, "usage: ashfx-info [--headless] [--save frame.png] [--log trace.log]\n");
            return false;
        }
    }
    return true;
}

// What stops the show, one reason a line, printed at the end.
static std::vector<std::string> localMissing;

// Pads the label to 12 columns; an empty label makes a continuation line under the row before.
static void localRow(const char* what, const std::string& text)
{
    std::printf("%-12s %s\n", what, text.c_str());
}

static std::string localGLString(GLenum name)
{
    // glGetString gives null on an error, and a std::string can't be built from null.
    const char* s = reinterpret_cast<const char*>(glGetString(name));
    return s ? s : "(none)";
}

// The reason the engine gave for the last failure on this thread, or fallback.
static std::string localWhy(const char* fallback)
{
    const char* e = fxLastError();
    return *e ? e : fallback;
}

// A window device when the display works and headless is not asked for, else headless.
static bool localAttach(FXGL* gl, bool headless, std::string* how)
{
    // The preset reason serves --headless, where infoOpenWindow is not called; otherwise a failed
    // open replaces it with its own.
    std::string where, why = "asked for with --headless";
    void* window = nullptr;
    if (!headless && infoOpenWindow(LOCAL_SIZE, LOCAL_SIZE, &window, &where, &why)) {
        // Cleared so that localWhy reports this attempt and not an older failure.
        fxClearLastError();
        if (gl->CreateChild(window)) {
            *how = where + " (GLX)";
            return true;
        }
        *how = where + ": the device can't attach: " + localWhy("no reason given");
        // A window that opened but refused the device ends the attempt; headless is tried only
        // when no window was opened.
        localMissing.push_back("no OpenGL device in an X window");
        return false;
    }
    fxClearLastError();
    if (gl->CreateHeadless(LOCAL_SIZE, LOCAL_SIZE)) {
        *how = "headless (EGL), since " + why;
        return true;
    }
    *how = "headless: the device can't attach: " + localWhy("no reason given");
    localMissing.push_back("no OpenGL device");
    return false;
}

// A missing extension counts against the show only when required; an optional one is just printed.
static void localExtension(const char* name, bool there, bool required, const char* note = nullptr)
{
    std::printf("  %-32s %s%s%s\n", name, there ? "yes" : "missing", note ? " " : "", note ? note : "");
    if (required && !there) localMissing.push_back(std::string(name) + " missing");
}

static void localExtensions(FXGL* gl)
{
    const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // True only when the EXT name is absent and the SGIS one present; it affects the printed note,
    // not the result.
    bool sgis = !FXGL::TestExtensionString(list, "EXT_texture_edge_clamp") &&
                FXGL::TestExtensionString(list, "SGIS_texture_edge_clamp");
    std::printf("extensions the show needs:\n");
    localExtension("EXT_bgra", gl->extBgra, true);
    localExtension("EXT_separate_specular_color", gl->extSeparateSpecular, true);
    localExtension("EXT_texture_edge_clamp", gl->extEdgeClamp, true,
                   sgis ? "(as SGIS_texture_edge_clamp)" : nullptr);
    // The extension flag alone is not enough: the entry point must have been found as well.
    localExtension("ARB_multitexture", gl->extMultitexture && fxglActiveTexture, true);
    std::printf("extensions used when there:\n");
    localExtension("ARB_texture_cube_map", gl->extCubeMap, false);
    localExtension("ARB_texture_non_power_of_two", gl->npotTextures, false);
}

static void localFramebuffer()
{
    // Preset because a glGet call that fails leaves its variable untouched, so an unanswered query
    // prints as 0.
    GLint r = 0, g = 0, b = 0, a = 0, depth = 0, stencil = 0;
    GLboolean doubled = GL_FALSE;
    glGetIntegerv(GL_RED_BITS, &r);
    glGetIntegerv(GL_GREEN_BITS, &g);
    glGetIntegerv(GL_BLUE_BITS, &b);
    glGetIntegerv(GL_ALPHA_BITS, &a);
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    glGetBooleanv(GL_DOUBLEBUFFER, &doubled);
    char text[160];
    std::snprintf(text, sizeof text, "%d/%d/%d colour, %d alpha, %d depth, %d stencil bits, %s", r, g, b, a,
                  depth, stencil, doubled ? "double buffered" : "single buffered");
    localRow("framebuffer:", text);
}

// One frame: a textured, vertex-coloured quad in the middle over a dark blue background. It
// counts as drawn when the middle shows the quad and a corner the background.
static bool localDrawFrame(FXGL* gl, std::vector<unsigned char>* rgba)
{
    // Blue 0.25 reads back as about 64 of 255, inside the 50 to 80 window of the corner test
    // below.
    const float background[4] = {0.0f, 0.0f, 0.25f, 1.0f};
    gl->SetClrColor(background);
    gl->Clrscr(true, true, true);
    FXCanvas checker;
    checker.Realloc(8, 8);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) checker.data[y * 8 + x] = ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF808080u;
    FXMaterial m;
    gl->FastPrepareTexture(&m, &checker);
    FXMesh quad;
    quad.Realloc(4, 6);
    const float xs[4] = {-0.5f, 0.5f, 0.5f, -0.5f}, ys[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
    const float colours[4][4] = {
        {1, 0.3f, 0.1f, 1}, {1, 0.8f, 0.2f, 1}, {0.9f, 0.2f, 0.1f, 1}, {1, 0.5f, 0, 1}};
    for (int i = 0; i < 4; i++) {
        tagFXVertex& v = quad.vertices[i];
        // Zeroes the fields not set below, so no stack garbage reaches the renderer.
        std::memset(&v, 0, sizeof v);
        v.pos[0] = xs[i];
        v.pos[1] = ys[i];
        v.norm[2] = -1.0f;
        v.uv[0] = xs[i] + 0.5f;
        v.uv[1] = ys[i] + 0.5f;
        std::memcpy(v.col, colours[i], sizeof v.col);
    }
    // Both triangles share the diagonal from vertex 0 to 2, so the middle averages those two
    // colours: red 0.95 and blue 0.15, about 242 and 38. Even multiplied by the checker's grey,
    // 128 of 255, red stays near 121, above the limit of 100.
    const int order[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(quad.indices, order, sizeof order);
    quad.colourMode = 1;
    quad.material = &m;
    gl->RenderMesh(&quad);
    // The material lives on this stack frame, so the mesh drops its pointer before both go out of
    // scope.
    quad.material = nullptr;
    rgba->assign((size_t)gl->width * gl->height * 4, 0);
    bool read = gl->ReadPixels(rgba->data());
    gl->RenderEnd();
    gl->UnprepareTexture(&m);
    // Tested only after RenderEnd and UnprepareTexture, so a failed read still ends the frame and
    // releases the texture.
    if (!read) return false;
    // In a 64 x 64 frame this is row 32, column 32: byte (32 * 64 + 32) * 4 = 8320.
    const unsigned char* mid = &(*rgba)[((size_t)(gl->height / 2) * gl->width + gl->width / 2) * 4];
    const unsigned char* corner = &(*rgba)[0];
    bool quadShows = mid[0] > 100 && mid[2] < 100;
    bool backgroundShows = corner[0] < 10 && corner[2] > 50 && corner[2] < 80;
    return quadShows && backgroundShows;
}

static bool localSaveFrame(const char* path, int w, int h, const std::vector<unsigned char>& rgba)
{
    FXCanvas c;
    if (!c.Realloc(w, h)) return false;
    // Copied row by row because the canvas may store rows wider than the picture: its stride is
    // c.width, while the frame is packed at w pixels.
    for (int y = 0; y < h; y++)
        std::memcpy(c.data + (size_t)y * c.width, &rgba[(size_t)y * w * 4], (size_t)w * 4);
    return c.SaveToPict(path);
}

static void localFonts()
{
    const char* folder = fxGetTypePath(2);
    localRow("fonts:", std::string("folder ") + (folder && *folder ? folder : "(none)"));
    FXFontFT font;
    fxClearLastError();
    if (!font.Create(nullptr, 16)) {
        // A missing font is printed but not added to localMissing, so it doesn't change the
        // verdict.
        localRow("", "no sans-serif font: " + localWhy("fontconfig matched none"));
        return;
    }
    int w = 0, h = 0;
    bool measured = FXCanvas::GetTextSize("ashfx", &font, &w, &h);
    char size[64];
    // The second format has no conversions, so w and h are then simply ignored.
    std::snprintf(size, sizeof size, measured ? " (\"ashfx\" at 16 pixels: %d x %d)" : " (text not measured)",
                  w, h);
    localRow("", std::string("sans-serif: ") + font.file.str + size);
}

int main(int argc, char** argv)
{
    localOptions o;
    if (!localParse(argc, argv, &o)) return 2;
    // A log that can't be opened only warns; the probes go on without it.
    if (o.log && !fxOpenTraces(o.log)) std::fprintf(stderr, "ashfx-info: can't write the log %s\n", o.log);
    fxInitPaths();

    FXGL gl;
    std::string how;
    bool attached = localAttach(&gl, o.headless, &how);
    localRow("device:", how);
    std::vector<unsigned char> frame;
    // Stays false unless the frame passes its pixel test, which also keeps --save from writing an
    // empty frame.
    bool drawn = false;
    // A device that attached but refused the driver still shows what the driver offers.
    if (gl.binding && gl.SetAct(true)) {
        localRow("vendor:", localGLString(GL_VENDOR));
        localRow("renderer:", localGLString(GL_RENDERER));
        localRow("version:", localGLString(GL_VERSION));
        localExtensions(&gl);
        localFramebuffer();
        if (attached) drawn = localDrawFrame(&gl, &frame);
        gl.SetAct(false);
        if (attached) {
            char text[64];
            std::snprintf(text, sizeof text, "%s (%d x %d)", drawn ? "drawn and read back" : "NOT drawn",
                          gl.width, gl.height);
            localRow("frame:", text);
            if (!drawn) localMissing.push_back("the test frame did not come back as drawn");
        }
    } else if (attached) {
        // Reported only for an attached device; when attaching failed, localAttach has already
        // recorded the reason.
        localRow("frame:", "the device can't be made current: " + localWhy("no reason given"));
        localMissing.push_back("the device can't be made current");
    }

    fxClearLastError();
    if (fxLoadDevil()) {
        localRow("DevIL:", "found");
    } else {
        localRow("DevIL:", "not found: " + localWhy("no reason given"));
        localMissing.push_back("DevIL not found (package libdevil1c2)");
    }
    if (o.save && drawn) {
        // The DevIL check comes first, so no save is tried without the library. A failed save is
        // printed but leaves the exit status alone.
        bool saved = fxDevilLoaded() && localSaveFrame(o.save, gl.width, gl.height, frame);
        localRow("", std::string(saved ? "frame saved as " : "frame NOT saved as ") + o.save);
    }
    localFonts();
    // The device may be bound to the X window, so it goes first. infoCloseWindow does nothing when
    // no display was opened.
    gl.Destroy();
    infoCloseWindow();
    fxUnloadDevil();

    if (localMissing.empty()) {
        localRow("verdict:", "the show can run");
    } else {
        localRow("verdict:", "the show can't run:");
        for (const std::string& m : localMissing) std::printf("  - %s\n", m.c_str());
    }
    fxCloseTraces();
    return localMissing.empty() ? 0 : 1;
}
