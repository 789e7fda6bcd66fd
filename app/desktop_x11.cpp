// The desktop picture an X11 host hands to the scene. Under xscreensaver the image settings
// decide, as they do for xscreensaver's own image modes; where they allow no desktop, or where
// the desktop can't be had (a preview pane without the settings program's screenshot, whose
// screen shows the settings program itself; a capture of one colour, which is no desktop), the
// show burns a sample desktop drawn by code rather than a black one.
#include "desktop_x11.h"

#include <X11/Xatom.h>

#include <string>

#include "base/trace.h"
#include "desktop_choice.h"
#include "image/canvas.h"
#include "image/scrshot.h"
#include "sample_desktop.h"

// The daemon, or the settings program for its preview pane, leaves its screenshot on the window.
static bool localHasScreenshot(Display* dpy, Window w)
{
    Atom atom = XInternAtom(dpy, "_SCREENSAVER_SCREENSHOT", True);
    if (!atom) return false;
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* prop = nullptr;
    bool ok = XGetWindowProperty(dpy, w, atom, 0, 1, False, XA_PIXMAP, &type, &format, &n, &after, &prop) ==
                  Success &&
              type == XA_PIXMAP && n == 1;
    if (prop) XFree(prop);
    return ok;
}

// A window whose parent is the root (or the root itself): the screen around it is the desktop.
static bool localTopLevel(Display* dpy, Window w)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (w == DefaultRootWindow(dpy)) return true;
    if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return false;
    if (children) XFree(children);
    return parent == root;
}

static bool localSample(FXCanvas* picture, int w, int h, const char* why)
{
    bool ok = fxDrawSampleDesktop(picture, w, h);
    if (ok)
        trc("host: desktop picture taken, %dx%d, from a sample desktop (%s)\n", w, h, why);
    else
        err("host: no desktop picture: a sample desktop of %dx%d could not be drawn\n", w, h);
    return ok;
}

bool fxHostDesktopPicture(Display* dpy, Window window, bool imageSettings, FXCanvas* picture)
{
    XWindowAttributes wa;
    int w = DisplayWidth(dpy, DefaultScreen(dpy)), h = DisplayHeight(dpy, DefaultScreen(dpy));
    if (XGetWindowAttributes(dpy, window, &wa) && wa.width > 0 && wa.height > 0) {
        w = wa.width;
        h = wa.height;
    }
    const bool screenshot = localHasScreenshot(dpy, window);
    FXImagePrefs prefs;
    if (imageSettings) prefs = fxReadImagePrefs();
    FXImageSource source = fxChooseImageSource(prefs);
    if (imageSettings)
        trc("host: image settings: desktop %s, folder %s%s%s; burning %s\n", prefs.grabDesktop ? "yes" : "no",
            prefs.randomImages ? "yes" : "no", prefs.directory.empty() ? "" : " ",
            prefs.directory.c_str(), fxImageSourceName(source));

    if (source == FX_IMAGE_FOLDER) {
        std::string why;
        std::string file = fxRandomImageFile(prefs.directory, &why);
        if (!file.empty() && fxLoadFittedPicture(file.c_str(), w, h, picture)) {
            trc("host: desktop picture taken, %dx%d, from the image folder: %s\n", w, h, file.c_str());
            return true;
        }
        if (file.empty())
            err("host: no picture from the image folder %s: %s; burning %s instead\n", prefs.directory.c_str(),
                why.c_str(), prefs.grabDesktop ? "the desktop" : "a sample desktop");
        else
            err("host: the picture %s from the image folder was refused; burning %s instead\n", file.c_str(),
                prefs.grabDesktop ? "the desktop" : "a sample desktop");
        source = prefs.grabDesktop ? FX_IMAGE_DESKTOP : FX_IMAGE_SAMPLE;
    }
    if (source == FX_IMAGE_SAMPLE) return localSample(picture, w, h, "the image settings allow no desktop");

    if (imageSettings && !screenshot && !localTopLevel(dpy, window))
        return localSample(picture, w, h, "a preview pane without a screenshot of the desktop");
    FXScrShot shot;
    shot.pow2 = false;  // the screen's size: no power-of-two padding to copy
    if (!shot.Update()) {
        if (imageSettings) return localSample(picture, w, h, "the desktop could not be captured");
        trc("host: desktop picture missing: the screen could not be captured\n");
        return false;
    }
    if (imageSettings && fxPictureIsUniform(&shot))
        return localSample(picture, w, h, "the captured screen shows one colour only");
    picture->Copy(&shot);
    trc("host: desktop picture taken, %dx%d, from %s\n", shot.GetWidth(), shot.GetHeight(),
        screenshot ? "the daemon's screenshot" : "the screen");
    return true;
}
