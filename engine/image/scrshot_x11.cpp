// Desktop capture on X11: the screenshot a screen-saver daemon left for us, else the root
// window of the default screen (MIT-SHM when the server offers it, XGetImage otherwise).
#include "image/scrshot_x11.h"
#include "image/scrshot.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstdlib>
#include <cstring>

#include "base/trace.h"
#include "base/xerrors_x11_internal.h"

// Shared by all captures, like a display device: opened by the first capture, closed when an
// FXScrShot is destroyed.
static Display* localDisplay = nullptr;
static unsigned long localTarget = 0;

// ---- pixel formats ------------------------------------------------------------------------------

struct localChannel {
    unsigned long mask;
    int shift;  // position of the lowest bit
    int bits;
};

static bool localMakeChannel(unsigned long mask, localChannel* ch)
{
    ch->mask = mask;
    ch->shift = 0;
    ch->bits = 0;
    if (!mask) return false;
    while (!((mask >> ch->shift) & 1)) ch->shift++;
    while (ch->shift + ch->bits < (int)(sizeof(unsigned long) * 8) && ((mask >> (ch->shift + ch->bits)) & 1))
        ch->bits++;
    return ch->bits >= 1 && ch->bits <= 16;
}

static inline unsigned int localScale(unsigned long pixel, const localChannel& ch)
{
    unsigned long v = (pixel & ch.mask) >> ch.shift;
    if (ch.bits >= 8) return (unsigned int)(v >> (ch.bits - 8));
    return (unsigned int)(v * 255 / ((1ul << ch.bits) - 1));
}

// A visual the capture can read: TrueColor, 24 to 32 bits deep.
static bool localVisualOk(const Visual* vis, int depth)
{
    if (!vis || depth < 24 || depth > 32) return false;
#if defined(__cplusplus) || defined(c_plusplus)
    return vis->c_class == TrueColor;
#else
    return vis->class == TrueColor;
#endif
}

bool fxScrShotConvert(const XImage* img, unsigned long redMask, unsigned long greenMask,
                      unsigned long blueMask, int w, int h, FXCanvas* c)
{
    if (!img || !c || !c->data || w <= 0 || h <= 0 || w > c->width || h > c->height) return false;
    const int bpp = img->bits_per_pixel;
    if ((bpp != 24 && bpp != 32) || img->format != ZPixmap || img->width < w || img->height < h ||
        img->bytes_per_line < w * (bpp / 8) || !img->data)
        return false;
    localChannel r, g, b;
    if (!localMakeChannel(img->red_mask ? img->red_mask : redMask, &r) ||
        !localMakeChannel(img->green_mask ? img->green_mask : greenMask, &g) ||
        !localMakeChannel(img->blue_mask ? img->blue_mask : blueMask, &b))
        return false;
    const bool lsb = img->byte_order == LSBFirst;
    const int step = bpp / 8;
    const unsigned char* row = reinterpret_cast<const unsigned char*>(img->data);
    unsigned char* dst = reinterpret_cast<unsigned char*>(c->data);
    const size_t dstPitch = (size_t)c->width * 4;

    if (bpp == 32 && lsb && r.mask == 0xFF0000 && g.mask == 0xFF00 && b.mask == 0xFF) {
        // The common layout: bytes blue, green, red, unused in memory. Whole words at a time.
        for (int y = 0; y < h; y++, row += img->bytes_per_line, dst += dstPitch) {
            const unsigned char* s = row;
            unsigned char* d = dst;
            for (int x = 0; x < w; x++, s += 4, d += 4) {
                unsigned int p;
                std::memcpy(&p, s, 4);
                p = ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16) | 0xFF000000u;
                std::memcpy(d, &p, 4);
            }
        }
        return true;
    }
    for (int y = 0; y < h; y++, row += img->bytes_per_line, dst += dstPitch) {
        const unsigned char* s = row;
        unsigned char* d = dst;
        for (int x = 0; x < w; x++, s += step, d += 4) {
            unsigned long p = 0;
            if (lsb)
                for (int k = step - 1; k >= 0; k--) p = (p << 8) | s[k];
            else
                for (int k = 0; k < step; k++) p = (p << 8) | s[k];
            d[0] = (unsigned char)localScale(p, r);
            d[1] = (unsigned char)localScale(p, g);
            d[2] = (unsigned char)localScale(p, b);
            d[3] = 255;
        }
    }
    return true;
}

// ---- reading a drawable -------------------------------------------------------------------------

// The shared-memory image is kept between captures (attaching a fresh segment costs more
// than the copy itself) and released with the display connection.
struct localShared {
    XImage* img = nullptr;
    XShmSegmentInfo seg;
    int w = 0, h = 0, depth = 0;
    Visual* vis = nullptr;
};
static localShared localShm;

static void localReleaseShared(Display* d)
{
    if (!localShm.img) return;
    if (d) {
        XShmDetach(d, &localShm.seg);
        XSync(d, False);
    }
    shmdt(localShm.seg.shmaddr);
    localShm.img->data = nullptr;
    XDestroyImage(localShm.img);
    localShm = localShared();
}

// A shared image of the given size and format, attached to the server; null when the
// server has no MIT-SHM or refuses the segment (a remote server).
static XImage* localSharedImage(Display* d, Visual* vis, int depth, int w, int h)
{
    if (localShm.img && localShm.w == w && localShm.h == h && localShm.depth == depth && localShm.vis == vis)
        return localShm.img;
    localReleaseShared(d);
    if (!XShmQueryExtension(d)) return nullptr;
    // The image keeps a pointer to its segment record: it must be the long-lived one.
    XShmSegmentInfo& seg = localShm.seg;
    std::memset(&seg, 0, sizeof seg);
    XImage* img = XShmCreateImage(d, vis, (unsigned)depth, ZPixmap, nullptr, &seg, (unsigned)w, (unsigned)h);
    if (!img) return nullptr;
    seg.shmid = shmget(IPC_PRIVATE, (size_t)img->bytes_per_line * img->height, IPC_CREAT | 0600);
    if (seg.shmid < 0) {
        XDestroyImage(img);
        return nullptr;
    }
    seg.shmaddr = static_cast<char*>(shmat(seg.shmid, nullptr, 0));
    if (seg.shmaddr == reinterpret_cast<char*>(-1)) {
        shmctl(seg.shmid, IPC_RMID, nullptr);
        XDestroyImage(img);
        return nullptr;
    }
    img->data = seg.shmaddr;
    seg.readOnly = False;
    // An X error (a refused segment, as on a remote server) fails the capture, not the process.
    fxXClearError(d);
    bool attached = XShmAttach(d, &seg) && !fxXTakeError(d);
    shmctl(seg.shmid, IPC_RMID, nullptr);  // freed once both sides have detached
    if (!attached) {
        shmdt(seg.shmaddr);
        img->data = nullptr;
        XDestroyImage(img);
        return nullptr;
    }
    localShm.img = img;
    localShm.w = w;
    localShm.h = h;
    localShm.depth = depth;
    localShm.vis = vis;
    return img;
}

// One read of a drawable's w x h area, through shared memory when possible.
class localGrab {
public:
    XImage* img = nullptr;
    bool shared = false;

    localGrab() {}
    ~localGrab() { Release(); }
    localGrab(const localGrab&) = delete;
    localGrab& operator=(const localGrab&) = delete;

    bool Read(Display* d, Drawable dr, Visual* vis, int depth, int w, int h)
    {
        Release();
        if (XImage* s = localSharedImage(d, vis, depth, w, h)) {
            fxXClearError(d);
            if (XShmGetImage(d, dr, s, 0, 0, AllPlanes) && !fxXTakeError(d)) {
                img = s;
                shared = true;
                return true;
            }
            trc("XShmGetImage failed, trying XGetImage\n");
        }
        fxXClearError(d);
        img = XGetImage(d, dr, 0, 0, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
        if (fxXTakeError(d) && img) {
            XDestroyImage(img);
            img = nullptr;
        }
        return img != nullptr;
    }

    void Release()
    {
        if (img && !shared) XDestroyImage(img);  // the shared one stays for the next capture
        img = nullptr;
        shared = false;
    }
};

// ---- the daemon's screenshot ----------------------------------------------------------------------

static unsigned long localTargetWindow()
{
    if (localTarget) return localTarget;
    const char* env = std::getenv("XSCREENSAVER_WINDOW");
    if (!env || !*env) return 0;
    char* end = nullptr;
    unsigned long id = std::strtoul(env, &end, 0);  // decimal or 0x-hex
    return (end && *end == 0) ? id : 0;
}

// The pixmap in the "_SCREENSAVER_SCREENSHOT" property of the target window, with its size and
// depth; false when there is none or it is unusable.
static bool localDaemonPixmap(Display* d, Pixmap* pix, int* w, int* h, int* depth)
{
    Window target = localTargetWindow();
    if (!target) return false;
    Atom atom = XInternAtom(d, "_SCREENSAVER_SCREENSHOT", True);
    if (atom == None) return false;
    fxXClearError(d);  // a stale window or pixmap id is an X error
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* prop = nullptr;
    int rc = XGetWindowProperty(d, target, atom, 0, 1, False, XA_PIXMAP, &type, &format, &n, &after, &prop);
    Pixmap p = None;
    if (rc == Success && !fxXTakeError(d) && prop && type == XA_PIXMAP && format == 32 && n == 1)
        p = (Pixmap)(*reinterpret_cast<unsigned long*>(prop));  // format 32 items are longs
    if (prop) XFree(prop);
    if (p == None) return false;
    Window root;
    int x, y;
    unsigned int pw = 0, ph = 0, bw = 0, pd = 0;
    if (!XGetGeometry(d, p, &root, &x, &y, &pw, &ph, &bw, &pd) || fxXTakeError(d) || !pw || !ph ||
        pw > FX_MAX_IMAGE_SIDE || ph > FX_MAX_IMAGE_SIDE) {
        trc("screenshot property holds no usable pixmap\n");
        return false;
    }
    *pix = p;
    *w = (int)pw;
    *h = (int)ph;
    *depth = (int)pd;
    return true;
}

// A visual to interpret pixels of the given depth: the screen's own when it matches.
static Visual* localVisualForDepth(Display* d, int screen, int depth)
{
    if (DefaultDepth(d, screen) == depth) return DefaultVisual(d, screen);
    XVisualInfo vi;
    if (XMatchVisualInfo(d, screen, depth, TrueColor, &vi)) return vi.visual;
    return nullptr;
}

static const float localOpaqueBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// ---- FXScrShot ------------------------------------------------------------------------------------

FXScrShot::FXScrShot() : updateCount(0) {}

FXScrShot::~FXScrShot()
{
    localReleaseShared(localDisplay);
    if (localDisplay) {
        fxXForgetDisplay(localDisplay);
        XCloseDisplay(localDisplay);
    }
    localDisplay = nullptr;
}

void FXScrShot::SetTargetWindow(unsigned long window)
{
    localTarget = window;
}

bool FXScrShot::Update()
{
    if (!localDisplay) {
        localDisplay = XOpenDisplay(nullptr);
        if (!localDisplay) {
            const char* name = std::getenv("DISPLAY");
            err("XOpenDisplay (%s)\n", name && *name ? name : "DISPLAY is not set");
            return false;
        }
        fxXWatchDisplay(localDisplay);
    }
    Display* d = localDisplay;
    const int screen = DefaultScreen(d);

    Drawable source = None;
    Visual* vis = nullptr;
    int w = 0, h = 0, depth = 0;
    const char* what = "root window";
    Pixmap pix = None;
    if (localDaemonPixmap(d, &pix, &w, &h, &depth)) {
        vis = localVisualForDepth(d, screen, depth);
        if (localVisualOk(vis, depth)) {
            source = pix;
            what = "screenshot pixmap";
        } else {
            trc("screenshot pixmap of depth %d not readable, reading the root window\n", depth);
        }
    }
    if (source == None) {
        w = DisplayWidth(d, screen);
        h = DisplayHeight(d, screen);
        if (w <= 0 || h <= 0) return false;
        if (w > FX_MAX_IMAGE_SIDE || h > FX_MAX_IMAGE_SIDE) {
            err("DisplayWidth/DisplayHeight (%d x %d: larger than any canvas)\n", w, h);
            return false;
        }
        XWindowAttributes wa;
        Window root = RootWindow(d, screen);
        if (!XGetWindowAttributes(d, root, &wa)) {
            err("XGetWindowAttributes (root window)\n");
            return false;
        }
        vis = wa.visual;
        depth = wa.depth;
        if (!localVisualOk(vis, depth)) {
            err("XGetWindowAttributes (root window: depth %d is not a 24/32-bit TrueColor visual)\n", depth);
            return false;
        }
        source = root;
    }

    localGrab grab;
    if (!grab.Read(d, source, vis, depth, w, h)) {
        err("XGetImage (%s)\n", what);
        return false;
    }
    if (!Realloc(w, h)) {
        err("Realloc (%d x %d)\n", w, h);
        return false;
    }
    // Opaque black in the margin; the image part is written next.
    const unsigned int black = fxColToInt1(localOpaqueBlack);
    for (int y = 0; y < height; y++) {
        unsigned int* row = data + (size_t)y * width;
        for (int x = y < h ? w : 0; x < width; x++) row[x] = black;
    }
    if (!fxScrShotConvert(grab.img, vis->red_mask, vis->green_mask, vis->blue_mask, w, h, this)) {
        Clear(localOpaqueBlack);
        err("XGetImage (%s: %d bits per pixel not readable)\n", what, grab.img->bits_per_pixel);
        return false;
    }
    opaque = true;
    updateCount++;
    trc("screen capture %d x %d from the %s (%s)\n", w, h, what, grab.shared ? "MIT-SHM" : "XGetImage");
    return true;
}
