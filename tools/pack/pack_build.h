// The state of one package build: the package being filled, the work directory that holds
// the files written on the way (the build runs inside it, so records name them relatively),
// and the fonts.
#pragma once
#include <string>
#include <vector>

#include "art.h"
#include "package/package.h"
#include "render/gl.h"

// Files written while building, removed again when the build ends.
class FXPackWork {
public:
    std::string dir;  // absolute
    std::vector<std::string> files;

    ~FXPackWork();
    bool Create(const std::string& beside);
    void Keep(const std::string& name) { files.push_back(dir + "/" + name); }
};

class FXPackBuilder {
public:
    FXPackage pkg;
    FXPackWork work;
    FXArtFonts fonts = {nullptr, nullptr, nullptr, nullptr};
    FXGL gl;  // headless: model libraries load their textures through an environment
    bool verbose = false;

    ~FXPackBuilder();
    bool CreateDevice();
    // Writes a picture into the work directory and queues it as entry id.
    bool Picture(int id, const char* file, const FXArtImage& img);
    // Writes a texture that a model's library refers to by file name.
    bool Texture(const char* file, const FXArtImage& img);
    void Report(int id, const char* file, const char* what);
};

class FXModel;
struct FXArtModel;
// The model's meshes over its MTL library (written as name.mtl beside its textures).
bool fxArtBuildModel(FXPackBuilder* b, const std::string& name, const FXArtModel& art, FXModel* model);
// Compiles the model's library into the package; false, with a message naming the cause
// (mostly an unusable $TMPDIR), when it could not be added.
bool fxPackCompile(FXPackBuilder* b, FXModel* model);
// The models: sun core, flame shells, medallion (entries 11, 13, 15, 17, 4).
bool fxPackModels(FXPackBuilder* b);
// The reassembly animation (entry 72).
bool fxPackAnimation(FXPackBuilder* b);
