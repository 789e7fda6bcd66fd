// The models of the package: the sun's core and flame shells and the logo medallion. Each is
// made as meshes over an MTL library with its textures, compiled into the package (library and
// textures become numbered entries) and saved as a model file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "art.h"
#include "geom/material.h"
#include "geom/matlib.h"
#include "geom/mesh.h"
#include "geom/model.h"
#include "geometry.h"
#include "pack_build.h"
#include "base/trace.h"
#include "render/env.h"

bool fxArtPartToMesh(const FXArtPart& part, FXMatlib* lib, FXMesh* mesh)
{
    if (!mesh->Realloc((int)part.vertices.size(), (int)part.indices.size())) return false;
    for (size_t i = 0; i < part.vertices.size(); i++) {
        tagFXVertex& v = mesh->vertices[i];
        std::memset(&v, 0, sizeof v);
        std::memcpy(v.pos, part.vertices[i].pos, sizeof v.pos);
        std::memcpy(v.norm, part.vertices[i].norm, sizeof v.norm);
        std::memcpy(v.normSum, part.vertices[i].norm, sizeof v.normSum);  // Normalize keeps them
        std::memcpy(v.uv, part.vertices[i].uv, sizeof v.uv);
        for (float& c : v.col) c = 1.0f;
    }
    for (size_t i = 0; i < part.indices.size(); i++) mesh->indices[i] = part.indices[i];
    mesh->vertexCount = (int)part.vertices.size();
    mesh->indexCount = (int)part.indices.size();
    mesh->materialName = part.material.c_str();
    mesh->material = lib ? lib->FindMaterial(part.material.c_str()) : nullptr;
    if (lib && !mesh->material) {
        std::fprintf(stderr, "ashfx-pack: material %s is not in its library\n", part.material.c_str());
        return false;
    }
    // See-through materials draw back faces first, then front faces.
    mesh->renderPass = mesh->material && !mesh->material->IsSolid() ? 1 : 0;
    return true;
}

bool fxPackCompile(FXPackBuilder* b, FXModel* model)
{
    // Compiling writes the library to a temporary file; a model whose library did not make it
    // into the package would name a file no machine has, so the build stops instead.
    fxClearLastError();
    model->Compile(&b->pkg);
    if (fxLastError()[0]) {
        const char* tmp = getenv("TMPDIR");
        std::fprintf(stderr,
                     "ashfx-pack: model %s: its material library could not be added to the package (%s); "
                     "the library is written to a temporary file in %s: set TMPDIR to a writable directory\n",
                     model->name.str, fxLastError(),
                     tmp && tmp[0] ? tmp : "/tmp");
        return false;
    }
    return true;
}

bool fxArtBuildModel(FXPackBuilder* b, const std::string& name, const FXArtModel& art, FXModel* model)
{
    const std::string mtl = name + ".mtl";
    b->work.Keep(mtl);
    if (!fxArtWriteMtl(art, mtl)) {
        std::fprintf(stderr, "ashfx-pack: cannot write %s\n", mtl.c_str());
        return false;
    }
    model->Destroy();
    model->name = name.c_str();
    model->matlibName = mtl.c_str();
    model->matlib = fxglobalEnv->LoadMatlib(mtl.c_str());
    for (const FXArtMaterial& m : art.materials) {
        FXMaterial* got = model->matlib ? model->matlib->FindMaterial(m.name.c_str()) : nullptr;
        if (!got || (!m.texture.empty() && !got->hasTexture)) {
            std::fprintf(stderr, "ashfx-pack: %s: material %s or its texture did not load\n", mtl.c_str(),
                         m.name.c_str());
            return false;
        }
    }
    for (const FXArtPart& part : art.parts) {
        FXMesh* mesh = new FXMesh;
        model->meshes.Push(mesh);
        if (!fxArtPartToMesh(part, model->matlib, mesh)) return false;
    }
    return true;
}

// Builds the model, compiles its library into the package and queues it as entry id.
static bool localModel(FXPackBuilder* b, int id, const std::string& name, const FXArtModel& art)
{
    FXModel model;
    if (!fxArtBuildModel(b, name, art, &model)) return false;
    if (!fxPackCompile(b, &model)) return false;
    const std::string zm = name + ".zm";
    b->work.Keep(zm);
    if (!model.Save(zm.c_str())) {
        std::fprintf(stderr, "ashfx-pack: cannot save %s\n", zm.c_str());
        return false;
    }
    b->pkg.AddDataFile(id, zm.c_str());
    char what[64];
    std::snprintf(what, sizeof what, "model, %d vertices", model.GetTotalVertices());
    b->Report(id, zm.c_str(), what);
    return true;
}

static FXArtModel localSphereModel(const std::string& name, float radius)
{
    FXArtModel m;
    FXArtPart part;
    part.material = name;
    fxArtSphere(&part, radius, 48, 24);
    m.parts.push_back(part);
    const FXArtMaterial mat = {name, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, 10, 1.0f, name + ".png"};
    m.materials.push_back(mat);
    return m;
}

bool fxPackModels(FXPackBuilder* b)
{
    // The sun: a core of radius 0.4 (the corona pictures are drawn around that disc) and
    // three shells with room to stretch 1.7 times without leaving the depth range.
    FXArtImage img;
    // The core's visible half spans 0.32 of the shorter side: 691 pixels at 3840 x 2160.
    fxArtSunCore(&img, 1024, 512);
    if (!b->Texture("sun_core.png", img)) return false;
    if (!localModel(b, 11, "sun_core", localSphereModel("sun_core", 0.40f))) return false;
    static const int shells[3] = {13, 15, 17};
    static const float radii[3] = {0.47f, 0.54f, 0.61f};
    for (int i = 0; i < 3; i++) {
        const std::string name = "flame" + std::to_string(i + 1);
        fxArtFlame(&img, 1024, 512, i + 1);
        if (!b->Texture((name + ".png").c_str(), img)) return false;
        if (!localModel(b, shells[i], name, localSphereModel(name, radii[i]))) return false;
    }
    fxArtMedalFace(&img, 512);
    if (!b->Texture("medal_face.png", img)) return false;
    FXArtModel medal;
    fxArtMedallion(&medal, "medal_face.png");
    return localModel(b, 4, "medallion", medal);
}
