// The window-system half of the OpenGL device: a context bound to a native window or to an
// offscreen surface. FXGL keeps all GL state and drawing; a binding attaches, makes current,
// presents, looks up entry points and moves its window. Each platform file supplies the
// factories (gl_glx.cpp windows, gl_egl.cpp headless, gl_null.cpp no windows in a build
// without a window system).
#pragma once

class PGLBinding {
public:
    virtual ~PGLBinding() {}

    // Makes the context current on the calling thread (on) or releases it (off; only when
    // this binding's context is the one current on the calling thread).
    virtual bool MakeCurrent(bool on) = 0;
    // Presents the back buffer (no-op for offscreen surfaces).
    virtual void Swap() = 0;
    // Entry point by its GL name; null when the driver has none.
    virtual void* GetProc(const char* name) = 0;
    // Size of the drawable's client area and of the whole screen (offscreen: the surface).
    virtual bool GetClientSize(int* w, int* h) = 0;
    virtual void GetScreenSize(int* w, int* h) = 0;
    // Enlarging the window to the whole screen (on) and back. on with save: the window's parent
    // and rectangle (left, top, right, bottom relative to the parent) are stored in *parent and
    // rect[4], and the window becomes a top-level window; then (with or without save) it covers
    // the screen. off: the window goes back under *parent at rect, and *parent is cleared. The
    // new client size is read into *w, *h when it can be. False when there is nothing to
    // enlarge (offscreen surfaces) or the window's place can't be read; nothing changed then.
    virtual bool Enlarge(bool on, bool save, void** parent, int* rect, int* w, int* h) = 0;
};

// Attaches to an existing native window (an X window id cast to a pointer on X11).
// Null on failure, with a line in the trace log.
PGLBinding* fxglCreateWindowBinding(void* window);
// An offscreen surface of w x h pixels with colour, depth and stencil, drawn by a desktop
// OpenGL compatibility context. Null on failure.
PGLBinding* fxglCreateHeadlessBinding(int w, int h);

// Headless surfaces are pbuffers when the configuration offers them; on: always an offscreen
// framebuffer object instead (both forms are drawn by the tests).
void fxglSetHeadlessFbo(bool on);

// The display connection that window bindings open their own connection to (an X Display*;
// the name of its server is used). Null (the default): the DISPLAY environment variable.
// Ignored in a build without a window system.
void fxglSetNativeDisplay(void* display);
