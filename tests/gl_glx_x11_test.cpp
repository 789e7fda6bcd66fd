// The OpenGL device on GLX, attached to X windows made here with Xlib (the device opens a
// connection of its own, so to it these are someone else's windows): the frame that reaches
// the window equals the headless one; X errors don't end the process; enlarging re-parents.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "base/trace.h"
#include "gl_testutil.h"
#include "testutil.h"

// Xlib last: its macros (None, Bool, Status) clash with names in the headers above.
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using fxtest::DrawScene;
using fxtest::MaxDifference;
using fxtest::Near;
using fxtest::RGBA;
using fxtest::SetQuad;

namespace {

void* AsHandle(Window w)
{
    return (void*)(uintptr_t)w;
}

class GLXTest : public ::testing::Test {
protected:
    Display* dpy = nullptr;
    std::vector<Window> made;

    void SetUp() override
    {
        dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr) << "no X server (DISPLAY)";
    }
    void TearDown() override
    {
        fxSetEnv(nullptr);
        for (auto it = made.rbegin(); it != made.rend(); ++it) XDestroyWindow(dpy, *it);
        if (dpy) XCloseDisplay(dpy);
    }
    // A mapped window, waited for until it can be drawn into.
    Window MakeWindow(Window parent, int x, int y, int w, int h)
    {
        Window win = XCreateSimpleWindow(dpy, parent, x, y, w, h, 0, 0, 0);
        XSelectInput(dpy, win, ExposureMask | StructureNotifyMask);
        XMapWindow(dpy, win);
        XEvent ev;
        do XWindowEvent(dpy, win, StructureNotifyMask, &ev);
        while (ev.type != MapNotify);
        XSync(dpy, False);
        made.push_back(win);
        return win;
    }
    // The window's pixels as RGBA, top row first (alpha 255).
    std::vector<unsigned char> Grab(Window win, int w, int h)
    {
        XSync(dpy, False);
        XImage* img = XGetImage(dpy, win, 0, 0, w, h, AllPlanes, ZPixmap);
        std::vector<unsigned char> out;
        if (!img) return out;
        out.resize((size_t)w * h * 4);
        auto channel = [](unsigned long px, unsigned long mask) {
            int shift = 0;
            while (mask && !(mask & 1)) {
                mask >>= 1;
                shift++;
            }
            return (int)(((px >> shift) & mask) * 255 / (mask ? mask : 1));
        };
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                unsigned long px = XGetPixel(img, x, y);
                unsigned char* o = &out[((size_t)y * w + x) * 4];
                o[0] = (unsigned char)channel(px, img->red_mask);
                o[1] = (unsigned char)channel(px, img->green_mask);
                o[2] = (unsigned char)channel(px, img->blue_mask);
                o[3] = 255;
            }
        XDestroyImage(img);
        return out;
    }
    // Waits for the loop's second frame and then for pixel (x, y) of the window's w x h area to
    // be want; gives up after two minutes (a limit for a hang, not a timing).
    bool WaitForPixel(Window win, const std::atomic<int>& frames, int w, int h, int x, int y, RGBA want)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (frames < 2) continue;
            std::vector<unsigned char> px = Grab(win, w, h);
            if (!px.empty() && Near(fxtest::PixelAt(px, w, x, y), want, 0)) return true;
        }
        return false;
    }
    Window ParentOf(Window w)
    {
        Window root, parent, *children = nullptr;
        unsigned int n = 0;
        XQueryTree(dpy, w, &root, &parent, &children, &n);
        if (children) XFree(children);
        return parent;
    }
};

// The trace line that says which framebuffer configuration the device got (printed for the
// record); empty when there is none.
std::string ConfigurationLine(const std::string& text)
{
    size_t at = text.find("GLX: configuration");
    if (at == std::string::npos) return std::string();
    std::string line = text.substr(at, text.find('\n', at) - at);
    std::printf("%s\n", line.c_str());
    return line;
}

}  // namespace

TEST_F(GLXTest, AttachesToAWindowAndTracesTheConfiguration)
{
    Window win = MakeWindow(DefaultRootWindow(dpy), 10, 10, 128, 96);
    fxtest::TraceLog log;
    FXGL gl;
    bool ok = gl.CreateChild(AsHandle(win));
    const std::string text = log.Text();
    ASSERT_TRUE(ok);
    EXPECT_EQ(gl.window, AsHandle(win));
    EXPECT_EQ(gl.glWindow, AsHandle(win));
    EXPECT_EQ(gl.width, 128);
    EXPECT_EQ(gl.height, 96);
    EXPECT_EQ(gl.screenWidth, DisplayWidth(dpy, DefaultScreen(dpy)));
    EXPECT_EQ(gl.screenHeight, DisplayHeight(dpy, DefaultScreen(dpy)));
    EXPECT_TRUE(gl.extMultitexture);
    EXPECT_TRUE(gl.TestGL(false));
    EXPECT_EQ(glGetString(GL_VERSION), nullptr);  // released after set-up
    const std::string line = ConfigurationLine(text);
    ASSERT_FALSE(line.empty()) << text;
    EXPECT_NE(line.find("double buffered"), std::string::npos) << line;
    EXPECT_NE(text.find("OpenGL info:"), std::string::npos);
}

TEST_F(GLXTest, TheWindowShowsTheHeadlessFrame)
{
    const int w = 128, h = 96;
    FXGL head;
    ASSERT_TRUE(head.CreateHeadless(w, h));
    fxSetEnv(&head);
    ASSERT_TRUE(head.SetAct(true));
    DrawScene(head);
    std::vector<unsigned char> headless = fxtest::ReadFrame(head);
    head.SetAct(false);

    Window win = MakeWindow(DefaultRootWindow(dpy), 30, 30, w, h);
    FXGL glx;
    ASSERT_TRUE(glx.CreateChild(AsHandle(win)));
    fxSetEnv(&glx);
    ASSERT_TRUE(glx.SetAct(true));
    DrawScene(glx);
    std::vector<unsigned char> back = fxtest::ReadFrame(glx);
    glx.RenderEnd();
    glFinish();
    glx.SetAct(false);
    std::vector<unsigned char> shown = Grab(win, w, h);
    ASSERT_EQ(shown.size(), headless.size());

    int n1 = 0, n2 = 0;
    int backDiff = MaxDifference(back, headless, &n1);
    int shownDiff = MaxDifference(shown, headless, &n2);
    std::printf(
        "GLX back buffer vs headless: max difference %d in %d channels; window vs "
        "headless: max %d in %d channels (of %d)\n",
        backDiff, n1, shownDiff, n2, w * h * 3);
    EXPECT_LE(backDiff, 1);
    EXPECT_LE(shownDiff, 1);
    // The scene really is in the window: not just the background.
    EXPECT_FALSE(Near(fxtest::PixelAt(shown, w, 64, 40), RGBA{26, 51, 77, 0}, 3));
    EXPECT_TRUE(Near(fxtest::PixelAt(shown, w, 127, 95), RGBA{26, 51, 77, 0}, 1));
}

TEST_F(GLXTest, WindowsThatCantBeUsedFailSoftly)
{
    FXGL gl;
    EXPECT_FALSE(gl.CreateChild(nullptr));
    fxClearLastError();
    EXPECT_FALSE(gl.CreateChild(AsHandle((Window)0x7ffffff0)));  // no such window
    EXPECT_STREQ(fxLastError(), "GLX: window 0x7ffffff0 can't be used");
    Window gone = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(dpy, gone);
    XSync(dpy, False);
    EXPECT_FALSE(gl.CreateChild(AsHandle(gone)));
    EXPECT_EQ(gl.binding, nullptr);
    // Still alive, and a good window works afterwards.
    Window win = MakeWindow(DefaultRootWindow(dpy), 0, 0, 20, 20);
    EXPECT_TRUE(gl.CreateChild(AsHandle(win)));
    // The window disappearing under an attached device doesn't end the process either.
    XDestroyWindow(dpy, win);
    made.pop_back();
    XSync(dpy, False);
    gl.SetAct(true);
    gl.RenderEnd();
    gl.SetAct(false);
    gl.Destroy();
}

TEST_F(GLXTest, EnlargeReparentsToTheRootAndBack)
{
    Window parent = MakeWindow(DefaultRootWindow(dpy), 50, 40, 300, 200);
    Window child = MakeWindow(parent, 10, 20, 120, 80);
    FXGL gl;
    ASSERT_TRUE(gl.CreateChild(AsHandle(child)));
    fxSetEnv(&gl);

    gl.Enlarge(false);  // not enlarged: nothing
    EXPECT_FALSE(gl.enlarged);
    EXPECT_EQ(ParentOf(child), parent);
    EXPECT_EQ(gl.width, 120);

    gl.Enlarge(true);
    EXPECT_TRUE(gl.enlarged);
    EXPECT_EQ(ParentOf(child), DefaultRootWindow(dpy));
    EXPECT_EQ(gl.savedParent, AsHandle(parent));
    const int want[4] = {10, 20, 130, 100};
    for (int i = 0; i < 4; i++) EXPECT_EQ(gl.savedRect[i], want[i]) << i;
    EXPECT_EQ(gl.width, gl.screenWidth);
    EXPECT_EQ(gl.height, gl.screenHeight);
    XWindowAttributes wa;
    XGetWindowAttributes(dpy, child, &wa);
    EXPECT_EQ(wa.x, 0);
    EXPECT_EQ(wa.y, 0);
    EXPECT_EQ(wa.width, gl.screenWidth);
    ASSERT_TRUE(gl.SetAct(true));
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], gl.screenWidth);
    EXPECT_EQ(vp[3], gl.screenHeight);
    gl.SetAct(false);

    gl.Enlarge(true);  // again: the first rectangle and parent are kept
    for (int i = 0; i < 4; i++) EXPECT_EQ(gl.savedRect[i], want[i]) << i;
    EXPECT_EQ(gl.savedParent, AsHandle(parent));

    gl.Enlarge(false);
    EXPECT_FALSE(gl.enlarged);
    EXPECT_EQ(gl.savedParent, nullptr);
    EXPECT_EQ(ParentOf(child), parent);
    XGetWindowAttributes(dpy, child, &wa);
    EXPECT_EQ(wa.x, 10);
    EXPECT_EQ(wa.y, 20);
    EXPECT_EQ(wa.width, 120);
    EXPECT_EQ(wa.height, 80);
    EXPECT_EQ(gl.width, 120);
    EXPECT_EQ(gl.height, 80);
    ASSERT_TRUE(gl.SetAct(true));
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 120);
    EXPECT_EQ(vp[3], 80);
    gl.SetAct(false);
    gl.Enlarge(false);
    EXPECT_EQ(ParentOf(child), parent);
}

// The render loop draws into the window from its own thread.
TEST_F(GLXTest, TheLoopDrawsIntoTheWindow)
{
    Window win = MakeWindow(DefaultRootWindow(dpy), 5, 5, 64, 64);
    FXGL gl;
    ASSERT_TRUE(gl.CreateChild(AsHandle(win)));
    class Green : public PRender {
    public:
        std::atomic<int> frames{0};
        void OnRender(PEnv* env, double) override
        {
            const float g[4] = {0, 1, 0, 1};
            env->SetClrColor(g);
            env->Clrscr(true, true, false);
            env->RenderEnd();
            frames++;
        }
    } green;
    ASSERT_TRUE(gl.StartLoop(&green));
    bool seen = WaitForPixel(win, green.frames, 64, 64, 32, 32, RGBA{0, 255, 0, 0});
    gl.StopLoop(FX_WAIT_FOREVER);
    EXPECT_TRUE(seen);
}

// Enlarging from inside a frame on the loop thread: the device stays current there, so the
// rest of the frame still draws, and the frame fills the enlarged window.
TEST_F(GLXTest, EnlargingInsideAFrameKeepsDrawing)
{
    Window parent = MakeWindow(DefaultRootWindow(dpy), 30, 30, 200, 150);
    Window win = MakeWindow(parent, 4, 4, 64, 48);
    FXGL gl;
    ASSERT_TRUE(gl.CreateChild(AsHandle(win)));
    class EnlargeThenBlue : public PRender {
    public:
        std::atomic<int> frames{0};
        std::atomic<bool> currentAfter{false};
        void OnRender(PEnv* env, double) override
        {
            FXGL* gl = static_cast<FXGL*>(env);
            if (!gl->enlarged) gl->Enlarge(true);
            currentAfter = fxglCurrentDevice() == gl && glGetString(GL_VERSION) != nullptr;
            const float b[4] = {0, 0, 1, 1};
            env->SetClrColor(b);
            env->Clrscr(true, true, false);
            env->RenderEnd();
            frames++;
        }
    } frame;
    ASSERT_TRUE(gl.StartLoop(&frame));
    const int sw = gl.screenWidth, sh = gl.screenHeight;
    bool seen = WaitForPixel(win, frame.frames, sw, sh, sw - 10, sh - 10, RGBA{0, 0, 255, 0});
    gl.StopLoop(FX_WAIT_FOREVER);
    EXPECT_TRUE(frame.currentAfter);
    EXPECT_TRUE(seen) << "the far corner of the enlarged window is drawn";
    EXPECT_EQ(ParentOf(win), DefaultRootWindow(dpy));
    gl.Enlarge(false);
    EXPECT_EQ(ParentOf(win), parent);
    EXPECT_EQ(gl.width, 64);
}

// A window whose visual only has a single-buffered configuration without depth buffer: the
// device takes the nearest it allows, says so, and draws.
TEST_F(GLXTest, FallsBackToWhatTheWindowsVisualAllows)
{
    int screen = DefaultScreen(dpy), n = 0;
    GLXFBConfig* all = glXGetFBConfigs(dpy, screen, &n);
    ASSERT_NE(all, nullptr);
    // Visuals and whether any of their configurations is double buffered or has depth.
    std::vector<std::pair<VisualID, bool>> visuals;
    for (int i = 0; i < n; i++) {
        int vid = 0, db = 0, depth = 0, type = 0;
        glXGetFBConfigAttrib(dpy, all[i], GLX_VISUAL_ID, &vid);
        glXGetFBConfigAttrib(dpy, all[i], GLX_DOUBLEBUFFER, &db);
        glXGetFBConfigAttrib(dpy, all[i], GLX_DEPTH_SIZE, &depth);
        glXGetFBConfigAttrib(dpy, all[i], GLX_RENDER_TYPE, &type);
        if (!vid || !(type & GLX_RGBA_BIT)) continue;
        bool good = db || depth > 0;
        bool known = false;
        for (auto& v : visuals)
            if (v.first == (VisualID)vid) {
                v.second = v.second || good;
                known = true;
            }
        if (!known) visuals.push_back({(VisualID)vid, good});
    }
    XFree(all);
    Visual* poor = nullptr;
    int poorDepth = 0;
    for (auto& v : visuals) {
        if (v.second) continue;
        XVisualInfo tmpl;
        tmpl.visualid = v.first;
        int count = 0;
        XVisualInfo* info = XGetVisualInfo(dpy, VisualIDMask, &tmpl, &count);
        if (info && count > 0 && info[0].c_class == TrueColor) {
            poor = info[0].visual;
            poorDepth = info[0].depth;
        }
        if (info) XFree(info);
        if (poor) break;
    }
    if (!poor) GTEST_SKIP() << "the X server offers no visual limited to single buffering";

    XSetWindowAttributes swa;
    swa.colormap = XCreateColormap(dpy, DefaultRootWindow(dpy), poor, AllocNone);
    swa.border_pixel = 0;
    swa.event_mask = StructureNotifyMask;
    Window win = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, 40, 30, 0, poorDepth, InputOutput, poor,
                               CWColormap | CWBorderPixel | CWEventMask, &swa);
    XMapWindow(dpy, win);
    XEvent ev;
    do XWindowEvent(dpy, win, StructureNotifyMask, &ev);
    while (ev.type != MapNotify);
    made.push_back(win);

    fxtest::TraceLog log;
    FXGL gl;
    bool ok = gl.CreateChild(AsHandle(win));
    const std::string text = log.Text();
    ASSERT_TRUE(ok);
    const std::string line = ConfigurationLine(text);
    ASSERT_FALSE(line.empty()) << text;
    EXPECT_NE(line.find("single buffered"), std::string::npos) << line;
    EXPECT_NE(line.find("(asked: double buffered"), std::string::npos) << line;

    ASSERT_TRUE(gl.SetAct(true));
    const float red[4] = {1, 0, 0, 1};
    gl.SetClrColor(red);
    gl.Clrscr(true, true, true);
    gl.RenderEnd();
    glFinish();
    gl.SetAct(false);
    std::vector<unsigned char> px = Grab(win, 40, 30);
    EXPECT_TRUE(Near(fxtest::PixelAt(px, 40, 20, 15), RGBA{255, 0, 0, 0}, 0));
    XFreeColormap(dpy, swa.colormap);
}
