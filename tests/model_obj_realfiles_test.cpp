// Real OBJ files from other tools (tests/data/obj, see the README there) read with our reader
// and with tinyobjloader, an independent reader: the same numbers of positions, texture
// coordinates, normals, triangles after fanning, distinct corners per material, and the
// same materials.
#include <gtest/gtest.h>

#include <tiny_obj_loader.h>

#include <map>
#include <set>
#include <string>
#include <tuple>

#include "geom/mesh.h"
#include "geom/model.h"
#include "geom/model_obj.h"
#include "testutil.h"

namespace {

struct Counts {
    int positions = 0, texCoords = 0, normals = 0, triangles = 0, corners = 0;
    std::set<std::string> materials;
};

std::string Describe(const Counts& c)
{
    std::string m;
    for (const std::string& s : c.materials) m += " '" + s + "'";
    return "positions " + std::to_string(c.positions) + ", texcoords " + std::to_string(c.texCoords) +
           ", normals " + std::to_string(c.normals) + ", triangles " + std::to_string(c.triangles) +
           ", corners " + std::to_string(c.corners) + ", materials" + m;
}

// Ours. A face before the first "usemtl" belongs to the first material named later.
Counts Ours(const std::string& path)
{
    Counts c;
    FXObjModel obj;
    EXPECT_TRUE(obj.Load(path.c_str()));
    c.positions = obj.objPositions.count;
    c.normals = obj.objNormals.count;
    // Without any "vt" the table holds one zero coordinate per position.
    c.texCoords = obj.objTexCoords.count;
    std::set<std::tuple<int, int, int, int>> seen;
    for (int i = 0; i < obj.triangles.count; i++) {
        const MObjTriangle* t = obj.Triangle(i);
        if (t->kind != 0) continue;
        c.triangles++;
        for (int k = 0; k < 3; k++)
            seen.insert(std::make_tuple(t->material, t->pos[k], t->norm[k], t->tex[k]));
        if (t->material >= 0 && t->material < obj.materialNames.count && obj.materialNames.items[t->material])
            c.materials.insert(obj.materialNames.items[t->material]);
    }
    c.corners = (int)seen.size();
    return c;
}

Counts Tiny(const std::string& path, const std::string& dir)
{
    Counts c;
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, error;
    // Read as written (not triangulated): its own triangulation clips ears of concave polygons,
    // while OBJ import fans every face around its first corner into corners - 2 triangles.
    EXPECT_TRUE(
        tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &error, path.c_str(), dir.c_str(), false))
        << error;
    c.positions = (int)attrib.vertices.size() / 3;
    c.normals = (int)attrib.normals.size() / 3;
    c.texCoords = (int)attrib.texcoords.size() / 2;
    // The first material a face uses stands for faces read before any "usemtl" (-1 here).
    int first = -1;
    for (const tinyobj::shape_t& s : shapes)
        for (int id : s.mesh.material_ids)
            if (first < 0 && id >= 0) first = id;
    std::set<std::tuple<int, int, int, int>> seen;
    for (const tinyobj::shape_t& s : shapes) {
        size_t at = 0;
        for (size_t f = 0; f < s.mesh.num_face_vertices.size(); f++) {
            const int n = s.mesh.num_face_vertices[f];
            int id = s.mesh.material_ids[f] >= 0 ? s.mesh.material_ids[f] : first;
            // A material named by "usemtl" that the library lacks (or without a library) has
            // no entry here; an unnamed material counts as none.
            if (id >= 0 && !materials[(size_t)id].name.empty())
                c.materials.insert(materials[(size_t)id].name);
            if (n >= 3) {
                c.triangles += n - 2;
                for (int k = 0; k < n; k++) {
                    const tinyobj::index_t& ix = s.mesh.indices[at + (size_t)k];
                    seen.insert(std::make_tuple(id, ix.vertex_index, ix.normal_index, ix.texcoord_index));
                }
            }
            at += (size_t)n;
        }
    }
    c.corners = (int)seen.size();
    return c;
}

}  // namespace

TEST(ObjRealFiles, CountsAgreeWithTinyobjloader)
{
    struct File {
        const char* name;
        int minTriangles;  // what the file is known to hold, so an empty read can't pass
        int materials;
    } files[] = {
        {"spider.obj", 1368, 4},         // MilkShape 3D: groups, textured materials (4 of 5 used)
        {"regr01.obj", 2710, 12},        // 3ds Max (Max2Obj): positions only, many groups
        {"box.obj", 12, 1},              // quads, "usemtl" without a library
        {"concave_polygon.obj", 64, 1},  // LightWave: one 66-corner polygon
        {"empty_mat.obj", 256, 0},       // Blender 2.61: position//normal, an unnamed material
        {"boats_boat.obj", 156, 1},      // Blender 2.76: its library is missing
        {"chest_open.obj", 24, 0},       // Blender 2.78: quads, no "usemtl"
    };
    const std::string dir = fxtest::DataPath("obj") + "/";
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = dir + f.name;
        Counts ours = Ours(path);
        Counts tiny = Tiny(path, dir);
        std::printf("%-20s ours: %s\n%-20s tiny: %s\n", f.name, Describe(ours).c_str(), "",
                    Describe(tiny).c_str());
        EXPECT_GE(ours.triangles, f.minTriangles);
        EXPECT_EQ(ours.positions, tiny.positions);
        EXPECT_EQ(ours.normals, tiny.normals);
        // Without any "vt" our table holds one zero coordinate per position.
        EXPECT_EQ(ours.texCoords, tiny.texCoords > 0 ? tiny.texCoords : tiny.positions);
        EXPECT_EQ(ours.triangles, tiny.triangles);
        EXPECT_EQ(ours.corners, tiny.corners);
        // The import makes one vertex per distinct corner of each material's mesh.
        FXModel model;
        ASSERT_TRUE(model.ImportObj(path.c_str()));
        int tris = 0, verts = 0;
        for (int i = 0; i < model.srcMeshes.count; i++) {
            FXMesh* m = static_cast<FXMesh*>(model.srcMeshes.items[i]);
            EXPECT_TRUE(m->IndicesValid());
            tris += m->indexCount / 3;
            verts += m->vertexCount;
        }
        EXPECT_EQ(tris, tiny.triangles);
        EXPECT_EQ(verts, tiny.corners);
        if (!tiny.materials.empty()) {
            EXPECT_EQ(ours.materials, tiny.materials);
        }
        EXPECT_EQ((int)ours.materials.size(), f.materials);
    }
}
