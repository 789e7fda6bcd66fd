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
    FXArtMaterial gold = {"medal_gold", {1.0f, 0.85f, 0.55f}, {1.0f, 0.92f, 0.75f}, {1, 1, 1}, 80,
                          1.0f,         faceTexture};
    FXArtMaterial rim = {"medal_edge", {0.6f, 0.45f, 0.2f}, {0.85f, 0.66f, 0.3f}, {1, 1, 1}, 60, 1.0f, ""};
    model->materials.push_back(gold);
    model->materials.push_back(rim);
}

static std::string localBase(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool fxArtWriteObj(const FXArtModel& model, const std::string& objPath, const std::string& mtlPath)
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
    bool ok = std::fclose(m) == 0;
    FILE* f = std::fopen(objPath.c_str(), "w");
    if (!f) return false;
    // The importer turns z round (OBJ files look down -z); texture v is written as the
    // engine uses it, 0 at the picture's first row.
    std::fprintf(f, "mtllib %s\n", localBase(mtlPath).c_str());
    int offset = 1;
    for (const FXArtPart& p : model.parts) {
        for (const FXArtVertex& v : p.vertices)
            std::fprintf(f, "v %.6f %.6f %.6f\n", v.pos[0], v.pos[1], -v.pos[2]);
        for (const FXArtVertex& v : p.vertices)
            std::fprintf(f, "vn %.6f %.6f %.6f\n", v.norm[0], v.norm[1], -v.norm[2]);
        for (const FXArtVertex& v : p.vertices) std::fprintf(f, "vt %.6f %.6f\n", v.uv[0], v.uv[1]);
        std::fprintf(f, "usemtl %s\n", p.material.c_str());
        for (size_t i = 0; i + 2 < p.indices.size(); i += 3) {
            const int a = p.indices[i] + offset, b = p.indices[i + 1] + offset, c = p.indices[i + 2] + offset;
            std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c);
        }
        offset += (int)p.vertices.size();
    }
    ok = std::fclose(f) == 0 && ok;
    return ok;
}
