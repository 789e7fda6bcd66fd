// Enlarging the device's window to the whole screen (re-parented to the root) and back.
#include <GL/gl.h>
#include <X11/Xlib.h>

#include <cstdint>

#include "render/gl.h"
#include "render/gl_binding.h"
#include "render/xerrors_x11.h"

// Moves the device's X window between its place inside its parent and a full-screen spot directly
// under the root window. Going up records the parent and the parent-relative rectangle, and going
// back uses both to undo the move. Either way the requests are synced before the real client size
// is read back into the device, and the viewport is set from it.
static void localReadClientSize(FXGL* gl, Display* dpy, Window win)
{
    XWindowAttributes wa;
    fxglxClearError(dpy);
    if (XGetWindowAttributes(dpy, win, &wa) && !fxglxTakeError(dpy)) {
        gl->width = wa.width;
        gl->height = wa.height;
    }
    glViewport(0, 0, gl->width, gl->height);
}

static int localAtLeast1(int v)
{
    // X refuses a window of zero width or height with a BadValue error.
    return v < 1 ? 1 : v;
}

// An offscreen device has no window to enlarge and leaves everything as it is.
void FXGL::Enlarge(bool on)
{
    FXGRAutoAct act(fxglobalEnv ? fxglobalEnv : this);
    Display* dpy = binding ? static_cast<Display*>(binding->NativeDisplay()) : nullptr;
    if (!dpy || !glWindow) return;
    Window win = (Window)(uintptr_t)glWindow;

    if (on) {
        if (!enlarged) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            XWindowAttributes wa;
            fxglxClearError(dpy);
            if (!XQueryTree(dpy, win, &root, &parent, &children, &n) ||
                !XGetWindowAttributes(dpy, win, &wa) || fxglxTakeError(dpy))
                return;
            if (children) XFree(children);
            // The rectangle in screen coordinates, made relative to the parent's origin.
            int sx = 0, sy = 0, px = 0, py = 0;
            Window child;
            XTranslateCoordinates(dpy, parent, root, wa.x, wa.y, &sx, &sy, &child);
            XTranslateCoordinates(dpy, parent, root, 0, 0, &px, &py, &child);
            // A parent at screen (100, 50) with the window at (10, 20) inside it gives sx 110 less
            // px 100, so 10 is saved as the left edge; a width of 640 makes the right edge 650.
            savedRect[0] = sx - px;
            savedRect[1] = sy - py;
            savedRect[2] = savedRect[0] + wa.width;
            savedRect[3] = savedRect[1] + wa.height;
            savedParent = (void*)(uintptr_t)parent;
            XReparentWindow(dpy, win, root, 0, 0);
        }
        // Also runs when the window is enlarged already: it is fitted to the screen size again,
        // while the saved parent and rectangle stay untouched.
        XMoveResizeWindow(dpy, win, 0, 0, localAtLeast1(screenWidth), localAtLeast1(screenHeight));
        XSync(dpy, False);
        localReadClientSize(this, dpy, win);
        enlarged = true;
    } else if (enlarged) {
        XReparentWindow(dpy, win, (Window)(uintptr_t)savedParent, savedRect[0], savedRect[1]);
        savedParent = nullptr;
        XMoveResizeWindow(dpy, win, savedRect[0], savedRect[1], localAtLeast1(savedRect[2] - savedRect[0]),
                          localAtLeast1(savedRect[3] - savedRect[1]));
        XSync(dpy, False);
        localReadClientSize(this, dpy, win);
        enlarged = false;
    }
}
