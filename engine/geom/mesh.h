// Indexed triangle meshes with one material, an optional second texture layer, and the
// vertex record that the mesh files store byte for byte.
#pragma once
#include <cstddef>
#include <cstdio>

#include "base/strings.h"

class FXCanvas;
class FXMaterial;
class FXMatlib;
class FXPackage;
class FXPackageData;

struct tagFXVertex {
    float pos[3];
    float norm[3];
    float uv[2];
    float col[4];
    float normSum[3];
    int mark;
    int srcKeys[3];
};
static_assert(sizeof(tagFXVertex) == 76, "vertex record is a file format");
static_assert(offsetof(tagFXVertex, norm) == 12 && offsetof(tagFXVertex, uv) == 24 &&
                  offsetof(tagFXVertex, col) == 32 && offsetof(tagFXVertex, normSum) == 48 &&
                  offsetof(tagFXVertex, mark) == 60 && offsetof(tagFXVertex, srcKeys) == 64,
              "vertex record layout");

class FXMesh {
public:
    bool disabled;
    int renderPass;  // 0 opaque, 1 see-through (back faces first), 2 without then with depth writes
    int colourMode;  // 0: no vertex colours, 1: vertex col drawn
    bool flipV;
    FXMesh* layer2;        // not owned
    FXMaterial* material;  // not owned; null: the default material
    FXStr materialName;
    float savedScaleU;
    float savedScaleV;
    int vertexCapacity;
    int vertexCount;
    tagFXVertex* vertices;  // owned; both arrays come from Realloc (malloc family)
    int indexCapacity;
    int indexCount;
    int* indices;

    FXMesh();
    ~FXMesh();
    FXMesh(const FXMesh&) = delete;
    FXMesh& operator=(const FXMesh&) = delete;

    void Destroy();
    bool Realloc(int nv, int ni);  // false (arrays released) on refused sizes or no memory
    void Copy(FXMesh* src);
    void CopyMeshI(FXMesh* src);

    void SaveMesh(FILE* f);
    bool LoadMesh(FILE* f, FXMatlib* lib);
    bool LoadMeshC(FXPackage* pkg, FXPackageData* rec, FXMatlib* lib);
    void SaveMeshI(FILE* f);
    bool LoadMeshI(FILE* f, FXMatlib* lib);
    bool LoadMeshIC(FXPackage* pkg, FXPackageData* rec, FXMatlib* lib);

    void ComputeNormals(bool onlyMarked);
    void ComputeNormalsZ(bool onlyMarked, float zScale);
    void Normalize(bool onlyMarked);
    void FindMaxims(float* box);
    void FindMultiMaxims(bool* first, float* box);
    void Unitize();
    void UnitizeMaxims(const float* box);
    void UnitizeMaximsStretch(const float* box);
    void UnitizeMaximsStretch1(const float* box);
    void FlipHoriz();
    void Transform(int ix, int iy, int iz, bool negX, bool negY, bool negZ);
    static int TextToIndi(const char* s);
    void ExtendPositions(float d);

    void ResizeTexCoords();
    void ResizeTexCoords1();
    void ComputeFrontTexCoords();
    void CopyTexCoords(FXMesh* src);

    void SetVerticesCol(const float* rgba);
    void ApplyColorMap(FXCanvas* c, const float* rgba);
    void ApplyFrontColorMap(FXCanvas* c, const float* rgba);
    void ApplyBumpMap(FXCanvas* c, float scale);

    void DiscardVertices();
    bool IndicesValid() const;  // every index lies below vertexCount
};
