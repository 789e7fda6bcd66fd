// The OpenGL device on WGL under Wine, attached to Win32 windows made here: the pixel format and
// context, the frame read back from the back buffer equal to the offscreen one (and shown on the
// screen after the swap), a pbuffer as well as a framebuffer object offscreen, the render loop's
// own thread, and enlarging a child window to the screen and back.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "base/trace.h"
#include "gl_testutil.h"
#include "render/gl_binding.h"
#include "testutil.h"

using fxtest::DrawScene;
using fxtest::MaxDifference;
using fxtest::Near;
using fxtest::RGBA;
using fxtest::SetQuad;

namespace {

// Registration and CreateWindowExW have to use the same name, so both take it from here.
const wchar_t kClass[] = L"ashfxWglTest";

// Supplies real windows for FXGL to attach to and reads back what the screen shows. MakeWindow
// records each window it creates and TearDown destroys those still recorded.
class WGLTest : public ::testing::Test {
protected:
    // In order of creation. A test that destroys a window itself must take it off this list, or
    // TearDown would destroy it a second time.
    std::vector<HWND> made;

    // Runs once for the suite, because a class name can be registered only once per process and
    // module.
    static void SetUpTestSuite()
    {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        // Each window keeps one private DC for its whole life, so GetDC returns the same DC every
        // time and its state lasts between calls.
        wc.style = CS_OWNDC;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = kClass;
        RegisterClassExW(&wc);
    }
    void TearDown() override
    {
        // The test's FXGL is a local and already gone by now, so the global environment must not
        // go on pointing at it.
        fxSetEnv(nullptr);
        // Newest first, so a child goes before its parent; destroying the parent first would take
        // the child with it and leave a stale handle in the list.
        for (auto it = made.rbegin(); it != made.rend(); ++it) DestroyWindow(*it);
        Pump();
    }
    static void Pump()
    {
        // A null window handle takes the messages of all windows of this thread, and PeekMessage
        // returns at once when the queue is empty.
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
    // A shown window: a popup at (x, y) on the screen, or a child at (x, y) in parent.
    HWND MakeWindow(HWND parent, int x, int y, int w, int h)
    {
        // Win32 asks for both clip styles on an OpenGL window, so that drawing doesn't spill over
        // child or sibling windows.
        DWORD style = (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
        HWND win = CreateWindowExW(0, kClass, L"wgl test", style, x, y, w, h, parent, nullptr, GetModuleHandleW(nullptr),
                                   nullptr);
        EXPECT_NE(win, nullptr);
        if (win) made.push_back(win);
        UpdateWindow(win);
        Pump();
        return win;
    }
    // What the screen shows at (x, y, w, h), as RGBA top row first, through the screen's DC.
    static std::vector<unsigned char> Screen(int x, int y, int w, int h)
    {
        std::vector<unsigned char> out((size_t)w * h * 4);
        HDC screen = GetDC(nullptr);
        HDC mem = CreateCompatibleDC(screen);
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = w;
        // A negative height makes the bitmap top-down, so its first row is the top of the screen
        // area and nothing has to be flipped.
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP bm = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(mem, bm);
        BitBlt(mem, 0, 0, w, h, screen, x, y, SRCCOPY);
        // GDI may batch the BitBlt; the bits must not be read directly until it has been carried
        // out.
        GdiFlush();
        const unsigned char* s = static_cast<const unsigned char*>(bits);
        // The DIB stores B, G, R and an unused byte. Red and blue change places, and the fourth
        // byte is set to 255 because its content isn't defined.
        for (size_t i = 0; i < (size_t)w * h; i++) {
            out[i * 4 + 0] = s[i * 4 + 2];
            out[i * 4 + 1] = s[i * 4 + 1];
            out[i * 4 + 2] = s[i * 4 + 0];
            out[i * 4 + 3] = 255;
        }
        // A bitmap can't be deleted while it is selected into a DC, so the old one goes back
        // first.
        SelectObject(mem, old);
        DeleteObject(bm);
        DeleteDC(mem);
        ReleaseDC(nullptr, screen);
        return out;
    }
};

// Draws the common scene without a window, in a framebuffer object or a pbuffer, and returns the
// frame. The log written during creation is handed back in trace, so the caller can check which of
// the two was really used.
std::vector<unsigned char> DrawOffscreen(int w, int h, bool fbo, std::string* trace)
{
    fxtest::TraceLog log;
    fxglSetHeadlessFbo(fbo);
    FXGL head;
    bool ok = head.CreateHeadless(w, h);
    // The switch is global, so it is put back straight after creation; otherwise later headless
    // devices would inherit it.
    fxglSetHeadlessFbo(false);
    *trace = log.Text();
    EXPECT_TRUE(ok) << *trace;
    // An empty frame lets the caller's size check fail instead of comparing rubbish.
    if (!ok) return {};
    fxSetEnv(&head);
    EXPECT_TRUE(head.SetAct(true));
    DrawScene(head);
    std::vector<unsigned char> frame = fxtest::ReadFrame(head);
    head.SetAct(false);
    // The device is a local; the environment has to be cleared before it goes out of scope.
    fxSetEnv(nullptr);
    return frame;
}

TEST_F(WGLTest, AttachesWithADoubleBufferedPixelFormat)
{
    HWND win = MakeWindow(nullptr, 10, 10, 128, 96);
    fxtest::TraceLog log;
    FXGL gl;
    bool ok = gl.CreateChild(win);
    const std::string text = log.Text();
    ASSERT_TRUE(ok) << text;
    EXPECT_EQ(gl.window, win);
    EXPECT_EQ(gl.width, 128);
    EXPECT_EQ(gl.height, 96);
    EXPECT_EQ(gl.screenWidth, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(gl.screenHeight, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_TRUE(gl.extMultitexture);
    EXPECT_TRUE(gl.TestGL(false));
    // A context is current on one thread at a time. Had set-up kept it, the render loop's thread
    // could not take it over.
    EXPECT_EQ(wglGetCurrentContext(), nullptr);  // released after set-up
    size_t at = text.find("WGL: pixel format");
    ASSERT_NE(at, std::string::npos) << text;
    // Cuts the one log line out, from the match up to the next line break, so the check below
    // can't be satisfied by text from another line.
    std::string line = text.substr(at, text.find('\n', at) - at);
    std::printf("%s\n", line.c_str());
    EXPECT_NE(line.find("double buffered, 24 colour"), std::string::npos) << line;
    // Ties the test to Mesa's software renderer; with a hardware driver this check fails although
    // the device may work.
    EXPECT_NE(text.find("renderer: llvmpipe"), std::string::npos) << text;

    // The format is the window's for good: a second device keeps it.
    int format = GetPixelFormat(GetDC(win));
    EXPECT_GT(format, 0);
    // Destroys the first device but not the window, so the second one meets a window that already
    // has its format.
    gl.Destroy();
    fxtest::TraceLog again;
    FXGL second;
    ASSERT_TRUE(second.CreateChild(win));
    EXPECT_NE(again.Text().find("keeps its pixel format"), std::string::npos);
    EXPECT_EQ(GetPixelFormat(GetDC(win)), format);
}

TEST_F(WGLTest, TheWindowShowsTheOffscreenFrame)
{
    const int w = 128, h = 96;
    std::string pbTrace, fboTrace;
    std::vector<unsigned char> pbuffer = DrawOffscreen(w, h, false, &pbTrace);
    std::vector<unsigned char> fbo = DrawOffscreen(w, h, true, &fboTrace);
    EXPECT_NE(pbTrace.find("in a pbuffer"), std::string::npos) << pbTrace;
    EXPECT_NE(fboTrace.find("in a framebuffer object"), std::string::npos) << fboTrace;

    const int x = 40, y = 30;
    HWND win = MakeWindow(nullptr, x, y, w, h);
    FXGL gl;
    ASSERT_TRUE(gl.CreateChild(win));
    fxSetEnv(&gl);
    ASSERT_TRUE(gl.SetAct(true));
    DrawScene(gl);
    // Has to come before RenderEnd: after a swap the contents of the back buffer are undefined.
    std::vector<unsigned char> back = fxtest::ReadFrame(gl);  // GL_BACK, before the swap
    gl.RenderEnd();
    glFinish();
    gl.SetAct(false);
    std::vector<unsigned char> shown;
    // Up to 50 tries of 20 ms, about a second. The loop ends at the first match; if none comes,
    // the last capture goes on to the checks below and fails there.
    for (int i = 0; i < 50; i++) {  // the X server shows the swap a moment later
        Sleep(20);
        shown = Screen(x, y, w, h);
        int n = 0;
        if (MaxDifference(shown, back, &n) <= 1) break;
    }
    // The comparisons below only mean something for frames of equal size, and an offscreen frame
    // that failed is empty.
    ASSERT_EQ(back.size(), pbuffer.size());
    int n1 = 0, n2 = 0, n3 = 0;
    int d1 = MaxDifference(back, pbuffer, &n1), d2 = MaxDifference(fbo, pbuffer, &n2),
        d3 = MaxDifference(shown, back, &n3);
    std::printf("WGL back buffer vs pbuffer: max %d in %d channels; fbo vs pbuffer: max %d in %d; screen vs back "
                "buffer: max %d in %d (of %d)\n",
                d1, n1, d2, n2, d3, n3, w * h * 3);
    EXPECT_LE(d1, 1);
    EXPECT_LE(d2, 1);
    EXPECT_LE(d3, 1);
    // It is the scene: the background in the far corner, something else in the middle.
    EXPECT_TRUE(Near(fxtest::PixelAt(back, w, 127, 95), RGBA{26, 51, 77, 0}, 1));
    // Without this check, frames holding nothing but the background would agree with each other
    // and pass.
    EXPECT_FALSE(Near(fxtest::PixelAt(back, w, 64, 40), RGBA{26, 51, 77, 0}, 3));
    fxtest::WriteFile(fxtest::ScratchPath("wgl-frame.rgba"), back);
}

// A window whose pixel format someone else set, single buffered and without depth: the device
// keeps it (a window takes one format for its life), says what it lacks, and draws.
TEST_F(WGLTest, KeepsAPoorerPixelFormatTheWindowAlreadyHas)
{
    HWND win = MakeWindow(nullptr, 0, 0, 40, 30);
    HDC dc = GetDC(win);
    // With no descriptor to fill, the call just returns the highest format index. Indices start at
    // 1, which is why the loop runs from 1 to count inclusive.
    int count = DescribePixelFormat(dc, 1, sizeof(PIXELFORMATDESCRIPTOR), nullptr);
    int poor = 0;
    PIXELFORMATDESCRIPTOR pfd;
    // Stops as soon as poor is set, before another format is described, so pfd still describes the
    // chosen format when it is passed to SetPixelFormat.
    for (int i = 1; i <= count && !poor; i++) {
        DescribePixelFormat(dc, i, sizeof pfd, &pfd);
        const DWORD need = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
        if ((pfd.dwFlags & need) == need && !(pfd.dwFlags & PFD_DOUBLEBUFFER) && pfd.iPixelType == PFD_TYPE_RGBA &&
            pfd.cColorBits >= 24)
            poor = i;
    }
    ASSERT_GT(poor, 0) << "no single-buffered RGBA format among " << count;
    ASSERT_TRUE(SetPixelFormat(dc, poor, &pfd));
    ReleaseDC(win, dc);

    fxtest::TraceLog log;
    FXGL gl;
    bool ok = gl.CreateChild(win);
    const std::string text = log.Text();
    ASSERT_TRUE(ok) << text;
    // The number has to match too: the device must report the very format set above, not just some
    // format.
    size_t at = text.find("keeps its pixel format " + std::to_string(poor));
    ASSERT_NE(at, std::string::npos) << text;
    std::string line = text.substr(at, text.find('\n', at) - at);
    EXPECT_NE(line.find("single buffered"), std::string::npos) << line;
    EXPECT_NE(line.find("(asked: double buffered"), std::string::npos) << line;

    ASSERT_TRUE(gl.SetAct(true));
    const float red[4] = {1, 0, 0, 1};
    gl.SetClrColor(red);
    gl.Clrscr(true, true, true);
    gl.RenderEnd();
    glFinish();
    gl.SetAct(false);
    std::vector<unsigned char> shown;
    for (int i = 0; i < 50; i++) {
        Sleep(20);
        shown = Screen(0, 0, 40, 30);
        if (Near(fxtest::PixelAt(shown, 40, 20, 15), RGBA{255, 0, 0, 0}, 0)) break;
    }
    EXPECT_TRUE(Near(fxtest::PixelAt(shown, 40, 20, 15), RGBA{255, 0, 0, 0}, 0));
}

// Runs a null handle, a destroyed window, a window destroyed while attached and impossible
// offscreen sizes past the device. Failure must show in return values and the last error.
TEST_F(WGLTest, WindowsThatCantBeUsedFailSoftly)
{
    FXGL gl;
    EXPECT_FALSE(gl.CreateChild(nullptr));
    HWND gone = MakeWindow(nullptr, 0, 0, 10, 10);
    made.pop_back();
    DestroyWindow(gone);
    // Clears older messages, so the text checked next can only come from this call.
    fxClearLastError();
    EXPECT_FALSE(gl.CreateChild(gone));
    EXPECT_NE(std::string(fxLastError()).find("is no window"), std::string::npos) << fxLastError();
    // A failed attach must leave no binding behind, as the same object is attached to a good
    // window next.
    EXPECT_EQ(gl.binding, nullptr);
    HWND win = MakeWindow(nullptr, 0, 0, 20, 20);
    EXPECT_TRUE(gl.CreateChild(win));
    // The window going away under an attached device doesn't end the process.
    DestroyWindow(win);
    made.pop_back();
    // No results are checked here; the calls only have to return although their window is gone.
    gl.SetAct(true);
    gl.RenderEnd();
    gl.SetAct(false);
    gl.Destroy();
    // A zero side and an oversized side must both be refused with a null binding.
    EXPECT_EQ(fxglCreateHeadlessBinding(0, 10), nullptr);
    EXPECT_EQ(fxglCreateHeadlessBinding(10, 20000), nullptr);
}

// Checks window state and device state together at each step: parent, styles and rectangle on the
// Win32 side; enlarged, savedRect, savedParent and size on the device.
TEST_F(WGLTest, EnlargeMakesTheChildAPopupOverTheScreenAndBack)
{
    HWND parent = MakeWindow(nullptr, 50, 40, 300, 200);
    HWND child = MakeWindow(parent, 10, 20, 120, 80);
    FXGL gl;
    ASSERT_TRUE(gl.CreateChild(child));
    fxSetEnv(&gl);

    gl.Enlarge(false);  // not enlarged: nothing
    EXPECT_FALSE(gl.enlarged);
    EXPECT_EQ(GetAncestor(child, GA_PARENT), parent);

    gl.Enlarge(true);
    EXPECT_TRUE(gl.enlarged);
    // GA_PARENT gives the real parent, which for a popup is the desktop window; GetParent would
    // return a popup's owner instead.
    EXPECT_EQ(GetAncestor(child, GA_PARENT), GetDesktopWindow());
    EXPECT_EQ(GetWindowLongPtrW(child, GWL_STYLE) & WS_CHILD, 0);
    EXPECT_NE(GetWindowLongPtrW(child, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_EQ(gl.savedParent, parent);
    // Left, top, right, bottom in the parent's client coordinates: 10 + 120 = 130 and 20 + 80 =
    // 100.
    const int want[4] = {10, 20, 130, 100};
    for (int i = 0; i < 4; i++) EXPECT_EQ(gl.savedRect[i], want[i]) << i;
    EXPECT_EQ(gl.width, gl.screenWidth);
    EXPECT_EQ(gl.height, gl.screenHeight);
    RECT r;
    GetWindowRect(child, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, gl.screenWidth);
    EXPECT_EQ(r.bottom, gl.screenHeight);
    // GL queries need a current context on this thread, so the viewport can be read only between
    // SetAct(true) and SetAct(false).
    ASSERT_TRUE(gl.SetAct(true));
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], gl.screenWidth);
    EXPECT_EQ(vp[3], gl.screenHeight);
    gl.SetAct(false);

    gl.Enlarge(true);  // again: the first rectangle and parent are kept
    for (int i = 0; i < 4; i++) EXPECT_EQ(gl.savedRect[i], want[i]) << i;
    EXPECT_EQ(gl.savedParent, parent);

    gl.Enlarge(false);
    EXPECT_FALSE(gl.enlarged);
    EXPECT_EQ(gl.savedParent, nullptr);
    EXPECT_EQ(GetAncestor(child, GA_PARENT), parent);
    EXPECT_NE(GetWindowLongPtrW(child, GWL_STYLE) & WS_CHILD, 0);
    GetWindowRect(child, &r);
    // GetWindowRect answers in screen coordinates. The borderless parent sits at (50, 40), so the
    // child's corner is at (60, 60) there and at (10, 20) once converted.
    POINT corner = {r.left, r.top};
    ScreenToClient(parent, &corner);
    EXPECT_EQ(corner.x, 10);
    EXPECT_EQ(corner.y, 20);
    EXPECT_EQ(r.right - r.left, 120);
    EXPECT_EQ(r.bottom - r.top, 80);
    EXPECT_EQ(gl.width, 120);
    EXPECT_EQ(gl.height, 80);
    gl.Enlarge(false);
    EXPECT_EQ(GetAncestor(child, GA_PARENT), parent);
}

// The render loop draws from a thread of its own: the context moves there, and each frame's
// back buffer holds what it drew.
TEST_F(WGLTest, TheLoopDrawsIntoTheWindowFromItsThread)
{
    HWND win = MakeWindow(nullptr, 5, 5, 64, 64);
    FXGL gl;
    ASSERT_TRUE(gl.CreateChild(win));
    // The loop's thread writes these members while the test's thread reads them, so they are
    // atomic. A green value of -1 means no frame has been drawn yet.
    class Green : public PRender {
    public:
        std::atomic<int> frames{0};
        std::atomic<unsigned> thread{0};
        std::atomic<int> green{-1};
        void OnRender(PEnv* env, double) override
        {
            const float g[4] = {0, 1, 0, 1};
            env->SetClrColor(g);
            env->Clrscr(true, true, false);
            unsigned char px[4] = {0, 0, 0, 0};
            // Reads the centre of the 64 x 64 window before RenderEnd swaps the buffers.
            glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
            green = px[0] == 0 && px[1] == 255 && px[2] == 0 ? 1 : 0;
            thread = GetCurrentThreadId();
            env->RenderEnd();
            // Counted last, so when the waiting thread sees a frame, green and thread have already
            // been set for it.
            frames++;
        }
    } frame;
    ASSERT_TRUE(gl.StartLoop(&frame));
    // Waits 5 seconds or so at most, so a loop that never draws fails the count below instead of
    // hanging here.
    for (int i = 0; i < 1000 && frame.frames < 3; i++) Sleep(5);
    // The renderer is a local of this test, so the loop must have finished with it before the test
    // returns.
    gl.StopLoop(FX_WAIT_FOREVER);
    EXPECT_GE(frame.frames.load(), 3);
    EXPECT_EQ(frame.green.load(), 1);
    EXPECT_NE(frame.thread.load(), GetCurrentThreadId());
    std::vector<unsigned char> shown = Screen(5, 5, 64, 64);
    EXPECT_TRUE(Near(fxtest::PixelAt(shown, 64, 32, 32), RGBA{0, 255, 0, 0}, 0));
}

}  // namespace
