// Models drawn headless: a lit, textured model loaded from a package whose library was compiled
// into it, drawn in its passes (opaque before see-through), and the order of the passes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "geom/light.h"
#include "geom/material.h"
#include "geom/matlib.h"
#include "geom/model.h"
#include "gl_testutil.h"
#include "image/canvas.h"
#include "image/devil.h"
#include "package/package.h"
#include "testutil.h"

namespace {

using fxtest::Near;
using fxtest::RGBA;
using fxtest::SetQuad;

void SavePicture(const std::vector<unsigned char>& frame, int w, int h, const std::string& name)
{
    FXCanvas c;
    ASSERT_TRUE(c.Realloc(w, h));
    for (int y = 0; y < h; y++) memcpy(&c.data[y * c.width], &frame[(size_t)y * w * 4], (size_t)w * 4);
    const std::string path = fxtest::ScratchPath(name);
    EXPECT_TRUE(c.SaveToPict(path.c_str())) << path;
    printf("picture: %s\n", path.c_str());
}

FXMaterial* Material(const char* name, float r, float g, float b, float a, const char* tex)
{
    FXMaterial* m = new FXMaterial();
    m->owned = true;
    m->name.Set(name);
    const float d[4] = {r, g, b, a};
    for (int i = 0; i < 4; i++) {
        m->diffuse[i] = d[i];
        m->ambient[i] = m->specular[i] = m->emission[i] = i == 3 ? 1.0f : 0.0f;
    }
    if (tex) m->texName.Set(tex);
    return m;
}

class ModelRender : public fxtest::HeadlessTest {
protected:
    static void SetUpTestSuite()
    {
        fxSetDevilLibraries(nullptr, nullptr);
        fxLoadDevil();
    }
    static void TearDownTestSuite() { fxUnloadDevil(); }
};

// The model: "skin", a quad over the whole frame textured with images/quad.png (red, lime /
// blue, white quadrants), and "veil", a half-transparent blue quad over the right half in
// front of it, drawn in pass 2. Built here, compiled into a package with its library, and
// loaded back from the package.
TEST_F(ModelRender, LitTexturedModelFromAPackageInItsPasses)
{
    ASSERT_TRUE(fxDevilLoaded());
    const std::string modelPath = fxtest::ScratchPath("veiled.zm");
    const std::string pkgPath = fxtest::ScratchPath("veiled.dat");
    int modelId = -1;
    {
        FXMatlib* lib = new FXMatlib();
        lib->name.Set("veiled.mtl");
        lib->AddMaterial(Material("skin", 1, 1, 1, 1, "quad.png"));
        lib->AddMaterial(Material("veil", 0, 0, 1, 0.5f, nullptr));
        FXModel model;
        model.name.Set("veiled");
        model.matlibName.Set("veiled.mtl");
        model.matlib = lib;
        FXMesh* skin = new FXMesh();
        SetQuad(*skin, -1, -1, 1, 1, 0.5f);
        skin->materialName.Set("skin");
        FXMesh* veil = new FXMesh();
        SetQuad(*veil, 0, -1, 1, 1, -0.5f);
        veil->materialName.Set("veil");
        veil->renderPass = 2;
        model.meshes.Push(veil);  // listed first, drawn after the opaque mesh
        model.meshes.Push(skin);

        FXPackage build;
        build.baseId = 100;
        build.baseDir.Set(ASHFX_TEST_DATA "/images");
        model.Compile(&build);
        EXPECT_STREQ(
            lib->materials.count ? static_cast<FXMaterial*>(lib->materials.items[0])->texName.str : "",
            "100");
        EXPECT_STREQ(model.matlibName.str, "101");
        ASSERT_TRUE(model.Save(modelPath.c_str()));
        modelId = build.BuildId(modelPath.c_str());
        build.AddDataFile(modelId, modelPath.c_str());
        ASSERT_TRUE(build.Save(pkgPath.c_str(), 0));
        build.DeleteTmpFiles();
    }
    FXPackage pkg;
    ASSERT_TRUE(pkg.Load(pkgPath.c_str()));
    FXModel model;
    ASSERT_TRUE(model.LoadCN(&pkg, modelId));
    ASSERT_NE(model.matlib, nullptr);
    EXPECT_STREQ(model.matlibName.str, "101");
    model.UpdateMeshes();
    ASSERT_EQ(model.meshes.count, 2);
    FXMesh* veil = model.EnumMeshes(0);
    FXMesh* skin = model.EnumMeshes(1);
    ASSERT_NE(skin->material, nullptr);
    ASSERT_NE(veil->material, nullptr);
    EXPECT_TRUE(skin->material->hasTexture);
    EXPECT_EQ(veil->renderPass, 2);
    model.flipV = true;  // the picture's rows arrive top first
    model.ResizeTextCoords();

    FXLight light;  // from the viewer, straight onto the normals, half strength, no ambient
    for (int i = 0; i < 3; i++) {
        light.diffuse[i] = 0.5f;
        light.ambient[i] = 0.0f;
    }
    gl.lights[0] = &light;
    gl.UpdateLights();
    gl.EnableLights(true);
    gl.EnableDepthTest(true);
    ClearTo(0, 0, 0);
    model.OnRender(&gl, 0.0);
    std::vector<unsigned char> frame = Frame();
    gl.EnableLights(false);
    gl.lights[0] = nullptr;
    SavePicture(frame, gl.width, gl.height, "veiled_model.png");

    // Left: the lit texture. Right: the veil blended twice (once without, once with depth
    // writes) over the lit texture: 3/4 veil, 1/4 texture.
    auto at = [&](int x, int y) { return fxtest::PixelAt(frame, gl.width, x, y); };
    EXPECT_TRUE(Near(at(16, 16), RGBA{128, 0, 0, 0}, 3)) << "top left: red at half light";
    EXPECT_TRUE(Near(at(16, 48), RGBA{0, 0, 128, 0}, 3)) << "bottom left: blue";
    EXPECT_TRUE(Near(at(48, 16), RGBA{0, 32, 96, 0}, 3)) << "top right: veil over lime";
    EXPECT_TRUE(Near(at(48, 48), RGBA{32, 32, 128, 0}, 3)) << "bottom right: veil over white";
}

// A device that logs the drawing calls of a model before doing them.
class LoggingGL : public FXGL {
public:
    std::vector<std::string> log;
    void RenderMesh(FXMesh* m) override
    {
        log.push_back(m->materialName.str);
        FXGL::RenderMesh(m);
    }
    void EnableCullface(bool front, bool back) override
    {
        log.push_back(std::string("cull ") + (front ? "front" : "-") + (back ? " back" : " -"));
        FXGL::EnableCullface(front, back);
    }
    void EnableDepthWrite(bool on) override
    {
        log.push_back(on ? "depth on" : "depth off");
        FXGL::EnableDepthWrite(on);
    }
};

TEST(ModelPasses, OrderOfThePasses)
{
    LoggingGL gl;
    ASSERT_TRUE(gl.CreateHeadless(16, 16));
    fxSetEnv(&gl);
    ASSERT_TRUE(gl.SetAct(true));
    {
        FXModel model;
        const struct {
            const char* name;
            int pass;
        } meshes[] = {{"A", 1}, {"X", 0}, {"B", 1}, {"Y", 2}, {"C", 1}, {"Z", 3}, {"W", 0}};
        for (const auto& d : meshes) {
            FXMesh* m = new FXMesh();
            SetQuad(*m, -1, -1, 1, 1, 0);
            m->materialName.Set(d.name);
            m->renderPass = d.pass;
            model.meshes.Push(m);
        }
        model.meshes.Push(nullptr);
        model.OnRender(&gl, 0.0);
        const std::vector<std::string> want = {
            "X", "W",        "cull front -", "C", "B",        "A", "cull - back", "A", "B",
            "C", "cull - -", "depth off",    "Y", "depth on", "Y"};
        EXPECT_EQ(gl.log, want);
    }
    gl.SetAct(false);
    gl.Destroy();
    fxSetEnv(nullptr);
}

}  // namespace
