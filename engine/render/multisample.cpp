// Edge smoothing: the frame drawn into a multisampled framebuffer object and resolved into the
// window's framebuffer when it is finished. It works whatever configuration the window has
// (a window given by xscreensaver has its own), where the driver offers framebuffer objects
// with multisampling (GL 3.0 or ARB_framebuffer_object; llvmpipe does).
#include <GL/gl.h>

#include "base/trace.h"
#include "render/gl_binding.h"
#include "render/gl.h"

typedef void(FX_GLAPIENTRY* localGenProc)(GLsizei, GLuint*);
typedef void(FX_GLAPIENTRY* localBindProc)(GLenum, GLuint);
typedef void(FX_GLAPIENTRY* localStorageMsProc)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);
typedef void(FX_GLAPIENTRY* localAttachProc)(GLenum, GLenum, GLenum, GLuint);
typedef GLenum(FX_GLAPIENTRY* localStatusProc)(GLenum);
typedef void(FX_GLAPIENTRY* localBlitProc)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield,
                                           GLenum);

static const GLenum localFramebuffer = 0x8D40;       // GL_FRAMEBUFFER
static const GLenum localReadFramebuffer = 0x8CA8;   // GL_READ_FRAMEBUFFER
static const GLenum localDrawFramebuffer = 0x8CA9;   // GL_DRAW_FRAMEBUFFER
static const GLenum localDrawBinding = 0x8CA6;       // GL_DRAW_FRAMEBUFFER_BINDING
static const GLenum localRenderbuffer = 0x8D41;      // GL_RENDERBUFFER
static const GLenum localColour0 = 0x8CE0;           // GL_COLOR_ATTACHMENT0
static const GLenum localDepthStencil = 0x821A;      // GL_DEPTH_STENCIL_ATTACHMENT
static const GLenum localRGBA8 = 0x8058;             // GL_RGBA8
static const GLenum localDepth24Stencil8 = 0x88F0;   // GL_DEPTH24_STENCIL8
static const GLenum localComplete = 0x8CD5;          // GL_FRAMEBUFFER_COMPLETE
static const GLenum localMaxSamples = 0x8D57;        // GL_MAX_SAMPLES

struct localProcs {
    // Records that the lookup was made, not that it succeeded; Usable tells that.
    bool looked = false;
    localGenProc genFramebuffers = nullptr, genRenderbuffers = nullptr;
    // The delete calls take a count and a pointer to names just as the generate calls do, so they
    // share the type.
    localGenProc deleteFramebuffers = nullptr, deleteRenderbuffers = nullptr;
    localBindProc bindFramebuffer = nullptr, bindRenderbuffer = nullptr;
    localStorageMsProc storage = nullptr;
    localAttachProc attach = nullptr;
    localStatusProc status = nullptr;
    localBlitProc blit = nullptr;
    // All ten or nothing: with any one missing, multisampling stays off and no half-built state
    // can arise.
    bool Usable() const
    {
        return genFramebuffers && genRenderbuffers && deleteFramebuffers && deleteRenderbuffers &&
               bindFramebuffer && bindRenderbuffer && storage && attach && status && blit;
    }
};

// GL entry points are the same for every context of a driver; looked up once.
static localProcs localGL;

// T is deduced from the field, so each address is cast to the type of the pointer it is stored in.
template <typename T>
static void localLook(PGLBinding* b, T* out, const char* name)
{
    *out = reinterpret_cast<T>(b->GetProc(name));
}

// Needs a current context, because the binding may find entry points only then. A null binding
// doesn't use up the one attempt.
static bool localLookUp(PGLBinding* b)
{
    if (!localGL.looked && b) {
        localGL.looked = true;
        localLook(b, &localGL.genFramebuffers, "glGenFramebuffers");
        localLook(b, &localGL.genRenderbuffers, "glGenRenderbuffers");
        localLook(b, &localGL.deleteFramebuffers, "glDeleteFramebuffers");
        localLook(b, &localGL.deleteRenderbuffers, "glDeleteRenderbuffers");
        localLook(b, &localGL.bindFramebuffer, "glBindFramebuffer");
        localLook(b, &localGL.bindRenderbuffer, "glBindRenderbuffer");
        localLook(b, &localGL.storage, "glRenderbufferStorageMultisample");
        localLook(b, &localGL.attach, "glFramebufferRenderbuffer");
        localLook(b, &localGL.status, "glCheckFramebufferStatus");
        localLook(b, &localGL.blit, "glBlitFramebuffer");
    }
    return localGL.Usable();
}

// Drops the buffers and resets the state, so that the next BeginMultisample builds them anew. It
// also clears msActive, which turns a pending EndMultisample into a no-op.
void FXGL::FreeMultisample()
{
    // The names mean something only in the context that made them; deleting them in another could
    // destroy that context's objects.
    const bool current = fxglCurrentDevice() == this && binding;
    if (current && localGL.Usable()) {
        if (msFbo) localGL.deleteFramebuffers(1, &msFbo);
        if (msColour) localGL.deleteRenderbuffers(1, &msColour);
        if (msDepth) localGL.deleteRenderbuffers(1, &msDepth);
    }
    // Without the context current the names go with the context.
    msFbo = msColour = msDepth = 0;
    msWidth = msHeight = 0;
    msActive = false;
    samplesGot = 0;
}

// Redirects drawing into the multisampled buffers; false means that the frame goes straight to the
// usual target. Call it with the context current, and pair it with EndMultisample, which copies
// the result across.
bool FXGL::BeginMultisample()
{
    // A second call must not go on: it would record msFbo itself as the target to resolve into.
    if (msActive) return true;
    if (samples < 2 || !binding || width < 1 || height < 1) return false;
    if (!localLookUp(binding)) return false;
    // The target need not be framebuffer 0: a headless binding can draw into an object of its own,
    // so the current binding is asked for.
    GLint target = 0;
    glGetIntegerv(localDrawBinding, &target);
    // The buffers are kept from frame to frame and rebuilt only when the size changes.
    if (!msFbo || msWidth != width || msHeight != height) {
        FreeMultisample();
        GLint most = 0;
        glGetIntegerv(localMaxSamples, &most);
        // Asking for 8 where the driver allows 4 gives 4. A limit of 1 or 0 falls below 2 and
        // turns smoothing off.
        const int n = samples < most ? samples : most;
        if (n < 2) {
            samples = 0;  // nothing to ask for again
            trc("multisampling: the driver offers none\n");
            return false;
        }
        localGL.genFramebuffers(1, &msFbo);
        localGL.genRenderbuffers(1, &msColour);
        localGL.genRenderbuffers(1, &msDepth);
        localGL.bindRenderbuffer(localRenderbuffer, msColour);
        // Both renderbuffers take the same n, because attachments with different sample counts can
        // make the framebuffer incomplete.
        localGL.storage(localRenderbuffer, n, localRGBA8, width, height);
        localGL.bindRenderbuffer(localRenderbuffer, msDepth);
        localGL.storage(localRenderbuffer, n, localDepth24Stencil8, width, height);
        localGL.bindRenderbuffer(localRenderbuffer, 0);
        localGL.bindFramebuffer(localFramebuffer, msFbo);
        localGL.attach(localFramebuffer, localColour0, localRenderbuffer, msColour);
        localGL.attach(localFramebuffer, localDepthStencil, localRenderbuffer, msDepth);
        const bool ok = localGL.status(localFramebuffer) == localComplete && glGetError() == GL_NO_ERROR;
        // Rebound before the verdict is acted on, so a refusal leaves the caller's target bound.
        localGL.bindFramebuffer(localFramebuffer, (GLuint)target);
        if (!ok) {
            FreeMultisample();
            // Makes later calls return at the samples test instead of building and failing on
            // every frame.
            samples = 0;
            err("multisampling: %d samples at %dx%d refused; frames are drawn without\n", n, width, height);
            return false;
        }
        msWidth = width;
        msHeight = height;
        samplesGot = n;
        trc("multisampling: %d samples per pixel at %dx%d\n", n, width, height);
    }
    // Recorded on every call, as the target may change while the buffers are reused.
    msTarget = target;
    localGL.bindFramebuffer(localFramebuffer, msFbo);
    msActive = true;
    return true;
}

// Resolves the samples into the target recorded at the start and leaves that target bound. Without
// a matching BeginMultisample it does nothing.
void FXGL::EndMultisample()
{
    if (!msActive) return;
    msActive = false;
    if (!localGL.Usable()) return;
    localGL.bindFramebuffer(localReadFramebuffer, msFbo);
    localGL.bindFramebuffer(localDrawFramebuffer, (GLuint)msTarget);
    // A resolve needs equal source and destination sizes, so the size the buffers were built with
    // is used for both. Only colour is copied; the target's depth and stencil stay as they were.
    localGL.blit(0, 0, msWidth, msHeight, 0, 0, msWidth, msHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Binds the target for reading as well as drawing, so that a later read sees the resolved
    // picture and not the multisampled buffer.
    localGL.bindFramebuffer(localFramebuffer, (GLuint)msTarget);
}
