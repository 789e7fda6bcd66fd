// The scene and frame comparison that the tests of the window bindings (GLX, WGL) share.
#include "gl_testutil.h"

#include <GL/gl.h>

#include <cstdlib>

#include "geom/light.h"
#include "geom/material.h"
#include "image/canvas.h"

namespace fxtest {

// Draws one fixed scene on a given device and measures how far two read-back frames differ, so the
// same picture can be compared across window bindings. The scene has a textured quad, a
// half-transparent one with vertex colours and a lit one. It ends with glFinish, so drawing is
// complete before a caller reads the frame.
void DrawScene(FXGL& gl)
{
    const float bg[4] = {0.1f, 0.2f, 0.3f, 1};
    gl.SetClrColor(bg);
    gl.Clrscr(true, true, true);
    FXCanvas c;
    c.Realloc(32, 32);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            // At (4, 0) the bytes are 32, 0, 255, 255: blue alternates in 4-pixel squares, and 31
            // * 8 = 248 still fits a byte.
            unsigned char* p = reinterpret_cast<unsigned char*>(&c.data[y * 32 + x]);
            p[0] = (unsigned char)(x * 8);
            p[1] = (unsigned char)(y * 8);
            p[2] = (unsigned char)(((x / 4 + y / 4) % 2) * 255);
            p[3] = 255;
        }
    FXMaterial tex;
    tex.SetTexture(&c);
    FXMesh a, b, lit;
    const float half[4] = {1, 1, 0, 0.5f};
    SetQuad(a, -0.9f, -0.8f, 0.5f, 0.7f, 0.5f);
    a.material = &tex;
    SetQuad(b, -0.3f, -0.6f, 0.9f, 0.9f, -0.5f, half);
    b.colourMode = 1;
    b.vertices[0].col[2] = 1.0f;
    FXLight light;
    light.position[0] = 0.4f;
    gl.lights[0] = &light;
    gl.UpdateLights();
    FXMaterial shiny;
    shiny.diffuse[1] = 0.4f;
    SetQuad(lit, -1.0f, 0.3f, -0.2f, 1.0f, -1.0f);
    lit.material = &shiny;
    lit.vertices[2].norm[0] = 0.7f;
    gl.RenderMesh(&a);
    gl.RenderMesh(&b);
    gl.EnableLights(true);
    gl.RenderMesh(&lit);
    gl.EnableLights(false);
    // The light and the materials are locals, so the device must not keep pointing at them after
    // the return.
    gl.lights[0] = nullptr;
    glFinish();
    gl.UnprepareTexture(&tex);
}

int MaxDifference(const std::vector<unsigned char>& x, const std::vector<unsigned char>& y, int* differing)
{
    int worst = 0;
    *differing = 0;
    // Only the common length is compared; frames of unequal size are not reported as different.
    for (size_t i = 0; i < x.size() && i < y.size(); i++) {
        if (i % 4 == 3) continue;  // alpha is not kept by every surface
        int d = std::abs(x[i] - y[i]);
        if (d) (*differing)++;
        if (d > worst) worst = d;
    }
    return worst;
}

}  // namespace fxtest
