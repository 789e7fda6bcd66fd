// The render environment: defaults, light slots, material libraries and their counting,
// teardown and the lock.
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "geom/light.h"
#include "geom/material.h"
#include "geom/matlib.h"
#include "package/package.h"
#include "render/gl.h"
#include "testutil.h"

TEST(Env, ConstructorDefaults)
{
    FXGL gl;
    EXPECT_EQ(gl.width, 0);
    EXPECT_EQ(gl.height, 0);
    EXPECT_EQ(gl.screenWidth, 0);
    EXPECT_EQ(gl.screenHeight, 0);
    EXPECT_FALSE(gl.enlarged);
    EXPECT_EQ(gl.render.load(), nullptr);
    EXPECT_TRUE(gl.lockInLoop);
    for (FXLight* l : gl.lights) EXPECT_EQ(l, nullptr);
    EXPECT_FALSE(gl.testingMaterial);
    EXPECT_FALSE(gl.lightsOn);
    EXPECT_FALSE(gl.texture0On);
    EXPECT_FALSE(gl.texture1On);
    EXPECT_TRUE(gl.depthWrite);
    EXPECT_TRUE(gl.depthTest);
    EXPECT_FALSE(gl.cullFront);
    EXPECT_FALSE(gl.cullBack);
    EXPECT_NE(gl.mutex, nullptr);
    EXPECT_FALSE(gl.loopRunning);
    EXPECT_FALSE(gl.stopRequested);
    EXPECT_EQ(gl.loopThread, nullptr);
    EXPECT_EQ(gl.window, nullptr);
    EXPECT_FALSE(gl.npotTextures);
    for (int i = 0; i < 16; i++) EXPECT_EQ(gl.currentMatrix.m[i], (i % 5 == 0) ? 1.0f : 0.0f);
    // The default material (white diffuse) in the default library, which never deletes
    // itself.
    EXPECT_EQ(gl.GetDefaultMaterial(), &gl.defaultMaterial);
    EXPECT_EQ(gl.GetDefaultMatlib(), &gl.defaultMatlib);
    for (int i = 0; i < 4; i++) EXPECT_EQ(gl.defaultMaterial.diffuse[i], 1.0f);
    EXPECT_FALSE(gl.defaultMatlib.autoDelete);
    ASSERT_EQ(gl.defaultMatlib.materials.count, 1);
    EXPECT_EQ(gl.defaultMatlib.materials.items[0], &gl.defaultMaterial);
    // The device's own fields.
    EXPECT_EQ(gl.glWindow, nullptr);
    EXPECT_EQ(gl.savedParent, nullptr);
    EXPECT_EQ(gl.binding, nullptr);
    for (float c : gl.clearColor) EXPECT_EQ(c, 0.0f);
    EXPECT_FALSE(gl.extBgra || gl.extSeparateSpecular || gl.extEdgeClamp || gl.extMultitexture ||
                 gl.extCubeMap);
}

TEST(Env, GlobalEnvironment)
{
    EXPECT_EQ(fxglobalEnv, nullptr);
    {
        FXGL gl;
        fxSetEnv(&gl);
        EXPECT_EQ(fxglobalEnv, &gl);
        fxSetEnv(nullptr);
        EXPECT_EQ(fxglobalEnv, nullptr);
        fxSetEnv(&gl);
    }
    // A destroyed environment is not left behind in the global pointer.
    EXPECT_EQ(fxglobalEnv, nullptr);
}

TEST(Env, RegisterLightFillsTheFirstFreeSlot)
{
    FXGL gl;
    FXLight l[9];
    EXPECT_TRUE(gl.RegisterLight(&l[0]));
    EXPECT_TRUE(gl.RegisterLight(&l[0]));  // already there: one slot
    EXPECT_EQ(gl.lights[0], &l[0]);
    EXPECT_EQ(gl.lights[1], nullptr);
    for (int i = 1; i < 8; i++) EXPECT_TRUE(gl.RegisterLight(&l[i]));
    FXLight* before[8];
    for (int i = 0; i < 8; i++) before[i] = gl.lights[i];
    EXPECT_FALSE(gl.RegisterLight(&l[8]));  // a ninth
    for (int i = 0; i < 8; i++) EXPECT_EQ(gl.lights[i], before[i]);
    EXPECT_TRUE(gl.RegisterLight(&l[7]));

    // An empty slot in front of an existing entry receives the same light again.
    gl.UnregisterLight(&l[2]);
    EXPECT_EQ(gl.lights[2], nullptr);
    EXPECT_TRUE(gl.RegisterLight(&l[5]));
    EXPECT_EQ(gl.lights[2], &l[5]);
    EXPECT_EQ(gl.lights[5], &l[5]);
    // Unregistering clears only the first slot holding it.
    gl.UnregisterLight(&l[5]);
    EXPECT_EQ(gl.lights[2], nullptr);
    EXPECT_EQ(gl.lights[5], &l[5]);
    gl.UnregisterLight(&l[8]);  // not registered: nothing
    EXPECT_FALSE(gl.RegisterLight(nullptr));
    EXPECT_EQ(gl.lights[2], nullptr);
}

class EnvLibs : public ::testing::Test {
protected:
    FXGL gl;
    std::string mtl;
    void SetUp() override
    {
        fxSetEnv(&gl);
        mtl = fxtest::ScratchPath("two.mtl");
        const std::string text = "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n";
        ASSERT_TRUE(fxtest::WriteFile(mtl, text.data(), text.size()));
    }
    void TearDown() override { fxSetEnv(nullptr); }
};

TEST_F(EnvLibs, SameNameGivesTheSameCountedLibrary)
{
    FXMatlib* a = gl.LoadMatlib(mtl.c_str());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->parent, &gl.defaultMatlib);
    EXPECT_EQ(a->refCount, 1);
    ASSERT_NE(a->FindMaterial("blue"), nullptr);
    FXMatlib* b = gl.LoadMatlib(mtl.c_str());
    EXPECT_EQ(b, a);
    EXPECT_EQ(a->refCount, 2);
    EXPECT_EQ(gl.matlibs.count, 1);
    // A material added to the root library is found through the parent link.
    FXMaterial shared;
    shared.name.Set("shared");
    gl.AddMaterial(&shared);
    gl.AddMaterial(&shared);
    EXPECT_EQ(gl.defaultMatlib.materials.count, 2);
    EXPECT_EQ(a->FindMaterial("shared"), &shared);

    // The first release only counts down; the last one leaves the environment's list.
    a->Release();
    EXPECT_EQ(gl.matlibs.count, 1);
    EXPECT_EQ(a->refCount, 1);
    a->Release();
    EXPECT_EQ(gl.matlibs.count, 0);
    gl.defaultMatlib.RemoveMaterial(&shared);
}

TEST_F(EnvLibs, FailedLoadStaysListedAndEmpty)
{
    std::string missing = fxtest::ScratchPath("missing.mtl");
    FXMatlib* lib = gl.LoadMatlib(missing.c_str());
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->materials.count, 0);
    EXPECT_EQ(gl.matlibs.count, 1);
    EXPECT_EQ(gl.matlibs.items[0], lib);
    // RemoveMatlib forgets without deleting.
    gl.RemoveMatlib(lib);
    EXPECT_EQ(gl.matlibs.count, 0);
    EXPECT_EQ(lib->parent, &gl.defaultMatlib);
    delete lib;
}

// LoadMatlibCN formats the entry number and goes through the virtual LoadMatlibC.
class KeyRecorder : public FXGL {
public:
    std::string key;
    FXMatlib* LoadMatlibC(FXPackage* pkg, const char* k) override
    {
        key = k ? k : "(null)";
        return FXGL::LoadMatlibC(pkg, k);
    }
};

TEST_F(EnvLibs, PackageLibrariesByEntryNumber)
{
    // A package whose entry 7 is a library record of two materials.
    FXMatlib source;
    source.LoadFromMtl(mtl.c_str());
    source.name.Set("colours");
    std::string libFile = fxtest::ScratchPath("colours.lib");
    ASSERT_TRUE(source.Save(libFile.c_str()));
    std::string pkgFile = fxtest::ScratchPath("ashfx.dat");
    {
        FXPackage out;
        out.AddDataFile(7, libFile.c_str());
        ASSERT_TRUE(out.Save(pkgFile.c_str(), 0));
    }
    FXPackage pkg;
    ASSERT_TRUE(pkg.Load(pkgFile.c_str()));

    KeyRecorder env;
    fxSetEnv(&env);
    FXMatlib* byNumber = env.LoadMatlibCN(&pkg, 7);
    EXPECT_EQ(env.key, "7");
    FXMatlib* byText = env.LoadMatlibC(&pkg, "7");
    ASSERT_NE(byNumber, nullptr);
    ASSERT_NE(byText, nullptr);
    for (FXMatlib* lib : {byNumber, byText}) {
        EXPECT_TRUE(lib->name.Compare("colours"));
        EXPECT_EQ(lib->parent, &env.defaultMatlib);
        ASSERT_NE(lib->FindMaterial("red"), nullptr);
        EXPECT_EQ(lib->FindMaterial("red")->diffuse[0], 1.0f);
    }
    // Libraries are looked up by their own name, not by the entry number.
    EXPECT_NE(byNumber, byText);
    EXPECT_EQ(env.LoadMatlibC(&pkg, "colours"), byNumber);
    EXPECT_EQ(byNumber->refCount, 2);
    // A missing entry still yields an empty listed library.
    FXMatlib* none = env.LoadMatlibCN(&pkg, 99);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->materials.count, 0);
    EXPECT_EQ(env.matlibs.count, 3);
    env.Destroy();
    EXPECT_EQ(env.matlibs.count, 0);
    fxSetEnv(&gl);
}

TEST_F(EnvLibs, DestroyDeletesLibrariesAndEmptiesTheRoot)
{
    FXMatlib* a = gl.LoadMatlib(mtl.c_str());
    gl.LoadMatlib(mtl.c_str());  // counted twice: deleted anyway
    ASSERT_NE(a, nullptr);
    FXMaterial added;  // not owned: survives
    added.diffuse[1] = 0.25f;
    gl.AddMaterial(&added);
    gl.defaultMaterial.diffuse[0] = 0.5f;
    gl.Destroy();
    EXPECT_EQ(gl.matlibs.count, 0);
    EXPECT_EQ(gl.defaultMatlib.materials.count, 0);
    EXPECT_EQ(added.diffuse[1], 0.25f);
    EXPECT_EQ(gl.defaultMaterial.diffuse[0], 0.5f);  // colours stay
    EXPECT_EQ(gl.mutex, nullptr);
    EXPECT_FALSE(gl.stopRequested);
    gl.Destroy();  // again
    EXPECT_EQ(gl.matlibs.count, 0);
}

TEST(Env, LockIsTheEnvironmentsAndGoneAfterDestroy)
{
    FXGL gl;
    ASSERT_NE(gl.mutex, nullptr);
    gl.Lock(true);
    gl.Lock(true);  // recursive
    bool taken = true;
    std::thread([&] { taken = fxTryLock(gl.mutex); }).join();
    EXPECT_FALSE(taken);
    gl.Lock(false);
    gl.Lock(false);
    std::thread([&] {
        taken = fxTryLock(gl.mutex);
        if (taken) fxUnlock(gl.mutex);
    }).join();
    EXPECT_TRUE(taken);

    gl.Destroy();
    EXPECT_EQ(gl.mutex, nullptr);
    gl.Lock(true);  // no lock: nothing happens on either side
    gl.Lock(false);
    gl.Lock(false);
    // Attaching creates a new one.
    ASSERT_TRUE(gl.CreateHeadless(8, 8));
    EXPECT_NE(gl.mutex, nullptr);
    // Attaching ran Destroy first: the root library holds nothing.
    EXPECT_EQ(gl.defaultMatlib.materials.count, 0);
}

TEST(Env, TestingMaterialFlagAndDefaultMaterial)
{
    FXGL gl;
    ASSERT_TRUE(gl.CreateHeadless(8, 8));
    ASSERT_TRUE(gl.SetAct(true));
    gl.defaultMaterial.diffuse[2] = 0.375f;
    gl.ApplyDefaultMaterial();
    GLfloat v[4];
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, v);
    EXPECT_FLOAT_EQ(v[2], 0.375f);
    gl.EnableTestingMaterial(true);
    EXPECT_TRUE(gl.testingMaterial);
    gl.defaultMaterial.diffuse[2] = 0.625f;
    gl.ApplyDefaultMaterial();
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, v);
    EXPECT_FLOAT_EQ(v[2], 0.375f);
    gl.EnableTestingMaterial(false);
    EXPECT_FALSE(gl.testingMaterial);
    gl.SetAct(false);
}
