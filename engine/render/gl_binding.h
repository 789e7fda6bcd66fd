// The window-system half of the OpenGL device: a context bound to a native window or to an
// offscreen surface. FXGL keeps all GL state and drawing; a binding only attaches, makes
// current, presents and looks up entry points. Each platform file supplies the factories.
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
    // The native display connection (an X Display* for GLX), null for offscreen surfaces.
    virtual void* NativeDisplay() = 0;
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
void fxglSetNativeDisplay(void* display);
