// Models: a list of meshes sharing one material library, kept as loaded and as a working copy,
// read from and written to the model files ("zm02" full meshes, "zm03" packed storage) and
// package entries, edited by whole-model mesh operations, and drawn in passes.
#pragma once
#include <cstdio>

#include "base/arrays.h"
#include "base/strings.h"
#include "render/env.h"

class FXMatlib;
class FXMesh;
class FXPackage;
class FXPackageData;

class FXModel : public PRender {
public:
    FXStr name;         // stored with the model, not interpreted
    FXStr matlibName;   // library file name, or its package entry number in decimal
    FXMatlib* matlib;   // shared through the environment; released by Destroy
    bool flipV;         // given to every working mesh by ResizeTextCoords(1)
    FXArray srcMeshes;  // owned FXMesh*, as loaded; entries may be null
    FXArray meshes;     // owned FXMesh*, the working copy: drawn, edited and saved

    FXModel();
    ~FXModel() override;
    FXModel(const FXModel&) = delete;
    FXModel& operator=(const FXModel&) = delete;

    void Destroy();

    // Loading fills srcMeshes; call UpdateMeshes (and ResizeTextCoords for textured models)
    // before drawing. False, with an empty model and an err line, when the file or entry is
    // missing or a record is broken; an unknown magic gives true and an empty model.
    bool Load(const char* path);
    bool LoadCN(FXPackage* pkg, int id);
    bool LoadC(FXPackage* pkg, const char* idText);
    bool Load_v02(FILE* f);
    bool Load_v02CN(FXPackage* pkg, FXPackageData* rec);
    bool Load_v03(FILE* f);
    bool Load_v03CN(FXPackage* pkg, FXPackageData* rec);
    // Writes the enabled working meshes as "zm03" (packing compacts them); the file is
    // replaced only when everything was written. False on any failure.
    bool Save(const char* path);
    bool Save_v02(FILE* f);
    bool Save_v03(FILE* f);
    // While a package is built: the library becomes an entry of its own, matlibName its number.
    void Compile(FXPackage* pkg);
    // Appends one mesh per material of an OBJ file to srcMeshes (model_obj_import.cpp); the
    // model is not emptied first. False, with an err line, when the file can't be read.
    bool ImportObj(const char* path);

    void UpdateMeshes();
    void Copy(FXModel* src);
    FXMesh* EnumMeshes(int i);
    const char* EnumMeshNames(int i);
    FXMesh* FindMesh(const char* matName);
    void DisableMesh(int i, bool off);
    void RemoveMesh(FXMesh* m);  // not deleted: the caller owns it afterwards
    FXMesh* DoubleMesh(const char* matName, const char* srcName);
    int GetTotalVertices();

    void FindMaxims(float* box);
    void UnitizeMaxims(float* box);
    void UnitizeMaximsStretch(float* box);
    void UnitizeMaximsStretch1(float* box);
    void Unitize();
    void UnitizeStretch();
    void UnitizeStretch1();
    void Normalize(bool onlyMarked);
    void FlipHoriz();
    void Transform(int ix, int iy, int iz, bool negX, bool negY, bool negZ);
    void ResizeTextCoords();
    void ResizeTextCoords1();
    void ComputeFrontTexCoords(int which);        // -1: every mesh
    void CopyTexCoords(int which, FXModel* src);  // -1: every mesh; same mesh counts only

    void UpdateColCol(float* rgba);
    void PreserveColMat();
    void UpdateColMat(float* rgba);

    // Pass 0 in order; pass 1 back faces in reverse order then front faces in order; pass 2
    // without and then with depth writes. Other passes are not drawn.
    void OnRender(PEnv* env, double t) override;
};
