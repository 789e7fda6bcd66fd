// Texture upload, materials on the two texture units, and mesh drawing.
#include <GL/gl.h>
#include <GL/glu.h>

#include "geom/material.h"
#include "geom/mesh.h"
#include "image/canvas.h"
#include "render/gl.h"

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif
#ifndef GL_TEXTURE0
#define GL_TEXTURE0 0x84C0
#define GL_TEXTURE1 0x84C1
#endif

// Whether the pixmap really holds width x height pixels.
static bool localPixelsUsable(const FXPixmap* p)
{
    return p && p->data && p->width > 0 && p->height > 0 &&
           (long long)p->width * p->height <= (long long)p->capacity;
}

#ifndef GL_GENERATE_MIPMAP
#define GL_GENERATE_MIPMAP 0x8191
#endif

static bool localPow2(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// The stored rows of p, at their stored size, or - for a driver that takes only powers of two
// - copied into the power-of-two rectangle that holds them (pad) with the texture's scales
// set to the part the picture fills.
static const void* localPixelsFor(FXGL* gl, FXMaterial* m, const FXPixmap* p, int* w, int* h, FXPixmap* pad)
{
    *w = p->width;
    *h = p->height;
    if (gl->npotTextures || (localPow2(p->width) && localPow2(p->height))) return p->data;
    pad->pow2 = true;
    if (!pad->Realloc(p->width, p->height)) return nullptr;
    pad->Clear(0);
    for (int y = 0; y < p->height; y++)
        for (int x = 0; x < p->width; x++) pad->data[(size_t)y * pad->width + x] = p->data[(size_t)y * p->width + x];
    m->texScaleU = (float)((double)p->imgWidth / (double)pad->width);
    m->texScaleV = (float)((double)p->imgHeight / (double)pad->height);
    *w = pad->width;
    *h = pad->height;
    return pad->data;
}

// Only with this device's context current on the thread: without a context, GL calls go
// nowhere and GLU's mipmap builder works on garbage sizes (it crashed there).
static bool localUpload(FXGL* gl, FXMaterial* m, const FXPixmap* p, bool mipmap)
{
    if (fxglCurrentDevice() != gl) return false;
    if (m->texId == 0) glGenTextures(1, &m->texId);
    glBindTexture(GL_TEXTURE_2D, m->texId);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Without pixels the name stays without image, as after an upload the driver refused.
    bool usable = localPixelsUsable(p);
    FXPixmap pad;
    int w = 0, h = 0;
    const void* pixels = usable ? localPixelsFor(gl, m, p, &w, &h, &pad) : nullptr;
    if (mipmap) {
        // A picture of any other size than powers of two gets its chain from the driver, from
        // the stored pixels as they are; gluBuild2DMipmaps would first scale it to powers of two
        // (slowly, and changing the picture itself).
        if (pixels && (localPow2(w) && localPow2(h))) {
            gluBuild2DMipmaps(GL_TEXTURE_2D, 4, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        } else if (pixels) {
            glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
            glTexImage2D(GL_TEXTURE_2D, 0, 4, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
            glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    } else {
        if (pixels) glTexImage2D(GL_TEXTURE_2D, 0, 4, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

void FXGL::BuildMipmaps(FXMaterial* m, bool on)
{
    if (!m || m->texId == 0) return;
    glBindTexture(GL_TEXTURE_2D, m->texId);
    if (on && !m->mipmap && fxglGenerateMipmap) {
        // The same chain (the driver builds both ways alike) without reading level 0 back:
        // the copy cost the desktop's 8 MB of memory at 1920x1080 and a frame's worth of time.
        fxglGenerateMipmap(GL_TEXTURE_2D);
        m->mipmap = true;
    } else if (on && !m->mipmap) {
        // The chain from level 0 as the driver holds it (GL_GENERATE_MIPMAP makes it when level 0
        // is written; the level is read back once and written again).
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        if (w > 0 && h > 0) {
            FXPixmap level;
            level.pow2 = false;
            if (level.Realloc(w, h)) {
                glPixelStorei(GL_PACK_ALIGNMENT, 1);
                glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data);
                glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, level.data);
                glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
                m->mipmap = true;
            }
        }
    }
    const bool chain = on && m->mipmap;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, chain ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Both are true but without this device's context current (then nothing is uploaded).
bool FXGL::PrepareTexture(FXMaterial* m)
{
    if (!m) return true;
    return localUpload(this, m, m->texCanvas, m->mipmap);
}

bool FXGL::FastPrepareTexture(FXMaterial* m, FXPixmap* p)
{
    if (!m) return true;
    if (p && p->width > 0 && p->height > 0) {
        m->texScaleU = (float)((double)p->imgWidth / (double)p->width);
        m->texScaleV = (float)((double)p->imgHeight / (double)p->height);
    }
    // May pad the picture and set the scales for that.
    if (!localUpload(this, m, p, false)) return false;
    m->hasTexture = true;
    return true;
}

bool FXGL::PrepareCubeTexture(FXMaterial*, FXPixmap*, FXPixmap*, FXPixmap*, FXPixmap*, FXPixmap*, FXPixmap*)
{
    return false;
}

void FXGL::UnprepareTexture(FXMaterial* m)
{
    if (!m || m->texId == 0) return;
    glDeleteTextures(1, &m->texId);
    m->texId = 0;
}

bool FXGL::PrepareMesh(FXMesh*)
{
    return true;
}

void FXGL::UnprepareMesh(FXMesh*) {}

void FXGL::ApplyMaterial(FXMaterial* m)
{
    if (testingMaterial) return;
    if (!m) m = &defaultMaterial;
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, m->ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, m->diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, m->specular);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, m->emission);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m->shininess);
    if (m->hasTexture && m->texId != 0) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, m->texId);
        texture0On = true;
    } else {
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        texture0On = false;
    }
}

void FXGL::ApplyMaterial2(FXMaterial* m)
{
    if (testingMaterial || !fxglActiveTexture) return;
    fxglActiveTexture(GL_TEXTURE1);
    if (m && m->hasTexture && m->texId != 0) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, m->texId);
        texture1On = true;
    } else {
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        texture1On = false;
    }
    fxglActiveTexture(GL_TEXTURE0);
}

// ---- vertex submission ------------------------------------------------------------------------
// Per vertex, in this order: colour (colour mode 1), normal (lighting on), unit-0 coordinates
// (unit 0 textured), unit-1 coordinates from the second layer (two-layer meshes, unit 0
// textured), position. The variant is chosen once per mesh.

struct localBatch {
    const tagFXVertex* v;
    const tagFXVertex* v2;  // second layer, or null
    const int* indices;
    int count;
};

template <bool C, bool N, bool T, bool T2>
static void localImmediate(const localBatch& b)
{
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < b.count; i++) {
        const int k = b.indices[i];
        const tagFXVertex& v = b.v[k];
        if (C) glColor4fv(v.col);
        if (N) glNormal3fv(v.norm);
        if (T) glTexCoord2fv(v.uv);
        if (T2) fxglMultiTexCoord2fv(GL_TEXTURE1, b.v2[k].uv);
        glVertex3fv(v.pos);
    }
    glEnd();
}

static void localImmediateAny(const localBatch& b, bool c, bool n, bool t, bool t2)
{
    static void (*const table[16])(const localBatch&) = {
        localImmediate<false, false, false, false>, localImmediate<false, false, false, true>,
        localImmediate<false, false, true, false>,  localImmediate<false, false, true, true>,
        localImmediate<false, true, false, false>,  localImmediate<false, true, false, true>,
        localImmediate<false, true, true, false>,   localImmediate<false, true, true, true>,
        localImmediate<true, false, false, false>,  localImmediate<true, false, false, true>,
        localImmediate<true, false, true, false>,   localImmediate<true, false, true, true>,
        localImmediate<true, true, false, false>,   localImmediate<true, true, false, true>,
        localImmediate<true, true, true, false>,    localImmediate<true, true, true, true>,
    };
    table[(c ? 8 : 0) | (n ? 4 : 0) | (t ? 2 : 0) | (t2 ? 1 : 0)](b);
}

// The same attributes through client arrays over the vertex records. Afterwards the current
// values are those of the last vertex, as after the immediate-mode batch.
static void localArrays(const localBatch& b, bool c, bool n, bool t, bool t2)
{
    const GLsizei stride = (GLsizei)sizeof(tagFXVertex);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, b.v[0].pos);
    if (c) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, stride, b.v[0].col);
    }
    if (n) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, stride, b.v[0].norm);
    }
    if (t) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, stride, b.v[0].uv);
    }
    if (t2) {
        fxglClientActiveTexture(GL_TEXTURE1);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, stride, b.v2[0].uv);
    }
    glDrawElements(GL_TRIANGLES, b.count, GL_UNSIGNED_INT, b.indices);
    if (t2) {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        fxglClientActiveTexture(GL_TEXTURE0);
    }
    if (t) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (n) glDisableClientState(GL_NORMAL_ARRAY);
    if (c) glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);

    const int last = b.indices[b.count - 1];
    if (c) glColor4fv(b.v[last].col);
    if (n) glNormal3fv(b.v[last].norm);
    if (t) glTexCoord2fv(b.v[last].uv);
    if (t2) fxglMultiTexCoord2fv(GL_TEXTURE1, b.v2[last].uv);
}

// Every index must name a vertex of the mesh (and of the second layer when its coordinates
// are sent); a mesh that doesn't is not drawn.
static bool localIndicesFit(const int* indices, int count, int limit)
{
    unsigned int bad = 0;
    const unsigned int n = (unsigned int)limit;
    for (int i = 0; i < count; i++) bad |= (unsigned int)indices[i] >= n;
    return bad == 0;
}

static void localDraw(FXGL* gl, FXMesh* mesh, FXMesh* layer2)
{
    const bool c = mesh->colourMode == 1;
    if (mesh->colourMode != 0 && !c) {
        glBegin(GL_TRIANGLES);  // other colour modes: an empty batch
        glEnd();
        return;
    }
    const bool n = gl->lightsOn;
    const bool t = gl->texture0On;
    const bool t2 = layer2 && t;
    localBatch b = {mesh->vertices, t2 ? layer2->vertices : nullptr, mesh->indices, mesh->indexCount};
    if (!localIndicesFit(b.indices, b.count, mesh->vertexCount)) return;
    if (t2 && (!b.v2 || !localIndicesFit(b.indices, b.count, layer2->vertexCount))) return;
    if (gl->meshSubmit == FX_SUBMIT_ARRAYS && (!t2 || fxglClientActiveTexture))
        localArrays(b, c, n, t, t2);
    else
        localImmediateAny(b, c, n, t, t2);
}

static void localRawRender(FXGL* gl, FXMesh* mesh)
{
    localDraw(gl, mesh, nullptr);
}

static void localRawRender2(FXGL* gl, FXMesh* mesh, FXMesh* layer2)
{
    localDraw(gl, mesh, layer2);
}

void FXGL::RenderMesh(FXMesh* mesh)
{
    if (!mesh || mesh->disabled || mesh->vertexCount < 1 || mesh->indexCount < 1) return;
    if (!mesh->vertices || !mesh->indices) return;
    if (mesh->colourMode == 0) {
        glDisable(GL_COLOR_MATERIAL);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    } else if (mesh->colourMode == 1) {
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    if (mesh->material)
        ApplyMaterial(mesh->material);
    else
        ApplyDefaultMaterial();
    if (!mesh->layer2) {
        ApplyMaterial2(nullptr);
        localRawRender(this, mesh);
    } else if (extMultitexture && fxglMultiTexCoord2fv) {
        ApplyMaterial2(mesh->layer2->material);
        localRawRender2(this, mesh, mesh->layer2);
    }
}

void FXGL::EnableSphereMap(bool on)
{
    if (on) {
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
    } else {
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
    }
}

void FXGL::EnableAddBlend(bool on)
{
    glBlendFunc(GL_SRC_ALPHA, on ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
}
