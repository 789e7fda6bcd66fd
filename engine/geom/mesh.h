// Indexed triangle meshes with one material, an optional second texture layer, and the
// vertex record that the mesh files store byte for byte.
#pragma once
#include <cstddef>
#include <cstdio>

#include "base/arrays.h"
#include "base/strings.h"

class FXArray;
class FXCanvas;
struct FXReduceIndex;
class FXMaterial;
class FXMatlib;
class FXPackage;
class FXPackageData;
class FXNumPool;
class FXVectorMap;
class PMeshSaveClb;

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

    // Working state of ReduceVertices.
    float reduceTolerance;  // degrees
    float triPlane[4];      // planes (nx, ny, nz, d) with a unit normal
    float edgePlane[4];
    float linePlane[4];
    float apexSide;        // the current triangle's third corner on edgePlane
    FXArray dependVertex;  // int pairs (vertex, moved vertex) of every reduction step
    FXArray dependOn;
    FXReduceIndex* reduceIndex;  // triangles by vertex, vertices by position; null: plain scans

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

    // Packed storage (geom/data.h). ToVMap compacts the mesh (DiscardVertices), stores its
    // values in the map and appends its index stream to the pool; redir, when given, points
    // to three arrays that receive the position, normal and texture numbers of every index
    // slot. False (with an err line) for indices outside the vertices or no memory.
    bool ToVMap(FXVectorMap* map, FXNumPool* pool, PMeshSaveClb* clb, int mesh, FXArray** redir);
    // Rebuilds vertices and indices from the pool, on a mesh sized by its header record. A
    // stream that ends early, a number beyond the map's counts or more vertices than the
    // header announced reject it: false, an err line, no vertices and no indices.
    bool FromVMap(FXVectorMap* map, FXNumPool* pool);
    // Writes the current vertex values into the map slots an earlier ToVMap recorded in
    // redir; false (nothing written) when redir is short or names slots the map lacks.
    bool ApplyRedir(FXVectorMap* map, FXArray** redir);

    // Clean-ups for asset preparation (mesh_reduce.cpp).
    void DiscardTrianglesTransp(int mode, float alphaMin);  // mode has no effect
    void ReduceVertices(float tolerance);
    void ReduceVerticesPlain(float tolerance);  // the same result by plain scans (reference)

    // Reduction primitives; i, j, k are vertex numbers, planes are 4 floats.
    void ComputeFormula(float* p, int i, int j, int k);
    void ComputeFormula1(float* p, const float* q, int i, int j);
    float MultiVertexFormula(const float* p, int i);
    bool TestVertexOnFormula(const float* p, int i, int j);
    bool TestVerticesDirection(int i, int j, int k);
    bool TestVertexSide(int i);
    void PlaceVertexFormula(int i, const float* p);
    void SetVerticeMask(int i, int bits);
    void SetVerticesMask(int n, const int* list, int bits);
    bool TestVertices1Mask(int i);
    bool TestVertices2Mask(int i, int j);
    bool TestVertices3Mask(int i, int j, int k);
    void DiscardTrianglesGroup(int n, const int* list);
    void CreateTrianglesGroup(int n, const int* list);
    void DiscardProceed();
    void PushReducDepend(int v, int on);
    int FindOtherVertex(int i);
    void DiscardReducedVertices();

    bool ReduceStage1(int a, int b, int c);
    bool ReduceStage2(int a, int b, int x, int c, int y);
    bool ReduceStage22(int a, int b, int x, int c, int y);
    bool ReduceStage3(int a, int b, int x, int c, int y);
    bool ReduceStage3a(int a, int b, int x, int c, int y);
    bool ReduceStage4(int a, int b, int x, int c, int y);
    bool ReduceStage4a(int a, int b, int x, int c, int y);
    int FindNextContiguouse1(int u, int v, int w);
    bool ReduceStage4aa(int a, int b, int x, int d, int e, int f);
    bool ReduceStage2a(int a, int b, int x, int c, int y);
    bool ReduceStage2aa(int a, int b, int x, int d, int e, int f);

private:
    void ReduceRun(float tolerance, bool indexed);
    bool ReduceTriangle(int a, int b, int c);
    int reduceDepth;
    bool reduceChanged;
};
