// Model geometry for the artwork: spheres, the medallion and the OBJ/MTL writer.
#include "geometry.h"

#include <cmath>
#include <cstdio>

#include "art.h"

static const float localPi = 3.14159265f;

static FXArtVertex localVertex(float x, float y, float z, float nx, float ny, float nz, float u, float v)
{
    FXArtVertex w = {{x, y, z}, {nx, ny, nz}, {u, v}};
    return w;
}

void fxArtSphere(FXArtPart* part, float radius, int segments, int rings)
{
    const int base = (int)part->vertices.size();
    for (int r = 0; r <= rings; r++) {
        const float v = (float)r / rings;
        const float lat = localPi * 0.5f - v * localPi;
        for (int s = 0; s <= segments; s++) {
            const float u = (float)s / segments;
            const float lon = u * 2.0f * localPi;
            const float nx = std::cos(lat) * std::cos(lon), ny = std::sin(lat),
                        nz = std::cos(lat) * std::sin(lon);
            part->Add(localVertex(nx * radius, ny * radius, nz * radius, nx, ny, nz, u, v));
        }
    }
    const int row = segments + 1;
    for (int r = 0; r < rings; r++)
        for (int s = 0; s < segments; s++) {
            const int a = base + r * row + s, b = a + 1, c = a + row, d = c + 1;
            if (r > 0) part->Tri(a, c, b);
            if (r < rings - 1) part->Tri(b, c, d);
        }
}

// Height of the medallion's face above its base plane at radius r (0..1) and point (x, y):
// a flat field with the emblem raised from it, and a rim that climbs a bevel to a flat top
// and falls off in a rounded shoulder at the edge.
static float localFaceHeight(float x, float y)
{
    const float r = std::sqrt(x * x + y * y);
    const float relief = 0.05f * fxArtEmblemHeight(x, y) * (1.0f - fxArtSmooth(0.76f, 0.8f, r));
    const float bevel = 0.09f * fxArtSmooth(0.8f, 0.87f, r);
    const float shoulder =
        r > 0.95f
            ? 0.09f * (1.0f - std::sqrt(std::fmax(0.0f, 1.0f - std::pow((1.0f - r) / 0.05f - 1.0f, 2.0f))))
            : 0.0f;
    return 0.08f + relief + bevel - shoulder;
}

// One face of the medallion as a polar grid; side -1 faces the viewer (-z), +1 the back.
static void localMedalFace(FXArtPart* part, int side)
{
    const int rings = 60, segments = 128;
    const int base = (int)part->vertices.size();
    const float e = 0.004f;
    for (int i = 0; i <= rings; i++) {
        const float r = (float)i / rings;
        for (int s = 0; s <= segments; s++) {
            const float a = (float)s / segments * 2.0f * localPi;
            // The back is the front mirrored left to right, so its emblem reads the right way.
            const float x = r * std::cos(a), y = r * std::sin(a);
            const float fx = side < 0 ? x : -x;
            const float h = localFaceHeight(fx, y);
            const float hx = (localFaceHeight(fx + e, y) - localFaceHeight(fx - e, y)) / (2 * e);
            const float hy = (localFaceHeight(fx, y + e) - localFaceHeight(fx, y - e)) / (2 * e);
            // Outward normals: the front surface is z = -h(x, y), the back z = h(-x, y).
            const float n[3] = {side < 0 ? -hx : hx, -hy, (float)side};
            const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            const float u = (fx + 1.0f) * 0.5f, v = (1.0f - y) * 0.5f;
            part->Add(localVertex(x, y, side * h, n[0] / len, n[1] / len, n[2] / len, u, v));
        }
    }
    const int row = segments + 1;
    for (int i = 0; i < rings; i++)
        for (int s = 0; s < segments; s++) {
            const int a = base + i * row + s, b = a + 1, c = a + row, d = c + 1;
            if (side < 0) {
                part->Tri(a, b, c);
                part->Tri(b, d, c);
            } else {
                part->Tri(a, c, b);
                part->Tri(b, c, d);
            }
        }
}

void fxArtMedallion(FXArtModel* model, const char* faceTexture)
{
    FXArtPart face;
    face.material = "medal_gold";
    localMedalFace(&face, -1);
    localMedalFace(&face, 1);
    // The edge band between the two faces, facing outwards.
    FXArtPart edge;
    edge.material = "medal_edge";
    const int segments = 128;
    const float zf = -localFaceHeight(1.0f, 0.0f), zb = -zf;
    for (int s = 0; s <= segments; s++) {
        const float a = (float)s / segments * 2.0f * localPi;
        const float x = std::cos(a), y = std::sin(a);
        edge.Add(localVertex(x, y, zf, x, y, 0, (float)s / segments, 0));
        edge.Add(localVertex(x, y, zb, x, y, 0, (float)s / segments, 1));
    }
    for (int s = 0; s < segments; s++) {
        const int a = s * 2;
        edge.Tri(a, a + 2, a + 1);
        edge.Tri(a + 1, a + 2, a + 3);
    }
    model->parts.push_back(face);
    model->parts.push_back(edge);
    // Polished gold through the whole turn: a strong ambient response (the scene's ambient
    // light is about 0.4 in all) keeps the coin gold at any angle, the diffuse and a broad
    // highlight brighten it towards facing the viewer.
    FXArtMaterial gold = {"medal_gold", {2.6f, 2.1f, 1.1f}, {0.6f, 0.52f, 0.34f}, {1, 0.9f, 0.6f}, 30,
                          1.0f,         faceTexture};
    FXArtMaterial rim = {"medal_edge", {1.6f, 1.2f, 0.5f}, {0.7f, 0.55f, 0.25f}, {1, 0.9f, 0.6f}, 30, 1.0f, ""};
    model->materials.push_back(gold);
    model->materials.push_back(rim);
}

bool fxArtWriteMtl(const FXArtModel& model, const std::string& mtlPath)
{
    FILE* m = std::fopen(mtlPath.c_str(), "w");
    if (!m) return false;
    for (const FXArtMaterial& mat : model.materials) {
        std::fprintf(
            m, "newmtl %s\nNs %.3f\nKa %.4f %.4f %.4f\nKd %.4f %.4f %.4f\nKs %.4f %.4f %.4f\nd %.4f\n",
            mat.name.c_str(), mat.shininess, mat.ambient[0], mat.ambient[1], mat.ambient[2], mat.diffuse[0],
            mat.diffuse[1], mat.diffuse[2], mat.specular[0], mat.specular[1], mat.specular[2], mat.alpha);
        if (!mat.texture.empty()) std::fprintf(m, "map_Kd %s\n", mat.texture.c_str());
        std::fprintf(m, "\n");
    }
    return std::fclose(m) == 0;
}

// Rotation of p about the unit axis k by angle a (Rodrigues).
static void localRotate(const float* k, float a, const float* p, float* out)
{
    const float c = std::cos(a), s = std::sin(a);
    const float d = k[0] * p[0] + k[1] * p[1] + k[2] * p[2];
    const float x[3] = {k[1] * p[2] - k[2] * p[1], k[2] * p[0] - k[0] * p[2], k[0] * p[1] - k[1] * p[0]};
    for (int i = 0; i < 3; i++) out[i] = p[i] * c + x[i] * s + k[i] * d * (1.0f - c);
}

void fxArtShards(FXArtPart* part, int frame, int frames, int columns, int rows)
{
    part->material = "Material001";
    const float s = frames > 1 ? (float)frame / (frames - 1) : 1.0f;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < columns; c++) {
            const unsigned id = (unsigned)(r * columns + c);
            // The shard's place in the finished grid and its centre.
            const float x0 = -1.0f + 2.0f * c / columns, x1 = -1.0f + 2.0f * (c + 1) / columns;
            const float y0 = 1.0f - 2.0f * r / rows, y1 = 1.0f - 2.0f * (r + 1) / rows;
            const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
            // Shards from the edges arrive first and the centre last, where the fire began;
            // each flies for 55% of the run from a point beyond the screen along its own
            // direction, turning about its own axis, and settles with an easing.
            const float dist = std::sqrt(cx * cx + cy * cy) / 1.4142f;
            const float start = (1.0f - dist) * 0.35f + 0.1f * fxArtRand(id, 1, 201);
            float p = fxArtClamp((s - start) / 0.55f, 0.0f, 1.0f);
            if (frame == frames - 1) p = 1.0f;                // exactly in place, whatever the rounding
            p = 1.0f - (1.0f - p) * (1.0f - p) * (1.0f - p);  // fast in, gentle lock
            const float ang = std::atan2(cy, cx) + (fxArtRand(id, 2, 201) - 0.5f) * 1.2f;
            const float far = 2.2f + 1.2f * fxArtRand(id, 3, 201);
            const float from[3] = {std::cos(ang) * far, std::sin(ang) * far,
                                   (fxArtRand(id, 4, 201) - 0.5f) * 1.6f};
            float axis[3] = {fxArtRand(id, 5, 201) - 0.5f, fxArtRand(id, 6, 201) - 0.5f,
                             fxArtRand(id, 7, 201) - 0.5f};
            const float al = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]) + 1e-6f;
            for (float& a : axis) a /= al;
            const float turn = (1.0f - p) * (2.0f + 3.0f * fxArtRand(id, 8, 201)) * localPi;
            const float q = 1.0f - p;
            const float centre[3] = {cx + (from[0] - cx) * q, cy + (from[1] - cy) * q, from[2] * q};
            const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
            const int base = (int)part->vertices.size();
            const float up[3] = {0.0f, 0.0f, 1.0f};
            float n[3];
            localRotate(axis, turn, up, n);
            for (int k = 0; k < 4; k++) {
                const float rel[3] = {corners[k][0] - cx, corners[k][1] - cy, 0.0f};
                float rp[3];
                localRotate(axis, turn, rel, rp);
                const float u = (corners[k][0] + 1.0f) * 0.5f, v = (1.0f - corners[k][1]) * 0.5f;
                part->Add(localVertex(centre[0] + rp[0], centre[1] + rp[1], centre[2] + rp[2], n[0], n[1],
                                      n[2], u, v));
            }
            part->Tri(base, base + 3, base + 1);
            part->Tri(base + 1, base + 3, base + 2);
        }
}
