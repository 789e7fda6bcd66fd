// The frame-rate display: counts the frames the device presents and draws the rate as text
// in the lower left corner, over the finished frame, leaving the GL state as it found it.
#include <GL/gl.h>

#include <cstdio>

#include "image/canvas.h"
#include "image/font.h"
#include "render/gl.h"

class FXFpsOverlay : public PRender {
public:
    FXFont font;
    FXCanvas text;
    double windowStart = -1.0;
    int frames = 0;
    bool fontTried = false;

    void OnRender(PEnv* env, double time) override;
    void Update(double fps);
};

static FXFpsOverlay localOverlay;

void FXFpsOverlay::Update(double fps)
{
    if (!fontTried) {
        fontTried = true;
        font.Create("DejaVu Sans Mono:bold", 16);
    }
    if (!font.IsCreated()) return;
    char line[64];
    snprintf(line, sizeof(line), "FPS: %.1f", fps);
    static const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    text.CreateFromText(line, &font, white);
}

void FXFpsOverlay::OnRender(PEnv* env, double time)
{
    frames++;
    if (windowStart < 0.0) {
        windowStart = time;
        Update(0.0);
    } else if (time < windowStart) {
        // The clock stepped back (the tick count wrapped): the rate is measured afresh.
        windowStart = time;
        frames = 1;
    } else if (time - windowStart >= 0.5) {
        Update(frames / (time - windowStart));
        windowStart = time;
        frames = 0;
    }
    if (!text.data || text.GetWidth() <= 0) return;
    const int w = text.GetWidth(), h = text.GetHeight(), pad = 4, x = 8, y = 8;

    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, env->width, 0, env->height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, env->width, env->height);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_FOG);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // A dark box keeps the text readable on the bright fire.
    glColor4f(0.0f, 0.0f, 0.0f, 0.6f);
    glRecti(x - pad, y - pad, x + w + pad, y + h + pad);
    // Rows are stored top first: drawn downwards from the top edge.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, text.width);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelZoom(1.0f, -1.0f);
    glRasterPos2i(x, y + h);
    glDrawPixels(w, h, GL_RGBA, GL_UNSIGNED_BYTE, text.data);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
}

void fxEnableFpsOverlay(FXGL* gl, bool on)
{
    if (!gl) return;
    gl->overlay = on ? &localOverlay : nullptr;
}
