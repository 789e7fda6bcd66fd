// The Wavefront OBJ reader: a counting pass that sizes every table and a filling pass that
// stores positions, normals, texture coordinates, fanned faces, polyline segments and groups.
#pragma once
#include "base/arrays.h"
#include "base/strings.h"

class FXMatlib;
class FXMesh;
class FXModel;

// One fanned face triangle (kind 0) or polyline segment (kind 1). Numbers count from 0; -1
// where the face form gives none (and in a segment's third corner).
struct MObjTriangle {
    int kind;
    int pos[3];
    int norm[3];
    int tex[3];
    int material;
};

class MObjGroup {
public:
    FXStr name;
    FXMemory triangleNumbers;  // int32 record numbers read while this group was current
    int writeCursor;           // filled entries; after reading, the number of valid entries

    MObjGroup();
};

// Files larger than this are refused (the whole text is held in memory for both passes).
#define FX_OBJ_MAX_FILE (1024LL * 1024 * 1024 - 2)
// New group names beyond this many groups are folded into the last group.
#define FX_OBJ_MAX_GROUPS 65536

class FXObjModel {
public:
    char* objPath;     // owned copy
    char* mtllibName;  // owned; null without "mtllib"
    FXMatlib* matlib;  // from the environment's LoadMatlib; released by Destroy
    FXStrArray materialNames;
    FXArray materialMeshes;  // FXMesh*, not owned; one null slot per material after reading
    FXMemory objPositions;   // 3 floats each
    FXMemory objNormals;     // 3 floats each
    FXMemory objTexCoords;   // 2 floats each
    FXArray triangles;       // MObjTriangle*, owned (one block, see recordBlock)
    FXArray groups;          // MObjGroup*, owned
    MObjTriangle* recordBlock;
    int rejectedFaces;  // faces and polylines dropped for numbers outside the tables

    FXObjModel();
    ~FXObjModel();
    FXObjModel(const FXObjModel&) = delete;
    FXObjModel& operator=(const FXObjModel&) = delete;

    // Reads the file (false when it can't be opened, isn't a regular file or is too large;
    // the reader is then empty) and loads the library that "mtllib" names, looked up beside
    // the OBJ file when the name is relative: through the environment's LoadMatlib, or
    // without an environment as a library of the reader's own.
    bool Load(const char* path);
    // The same from text in memory; path only names the source (and the library's directory).
    bool LoadText(const char* text, long long size, const char* path);
    void Destroy();

    MObjTriangle* Triangle(int i) const { return static_cast<MObjTriangle*>(triangles.items[i]); }
    MObjGroup* Group(int i) const { return static_cast<MObjGroup*>(groups.items[i]); }
    const float* Position(int i) const { return static_cast<const float*>(objPositions.GetItemPtr(i)); }
    const float* Normal(int i) const { return static_cast<const float*>(objNormals.GetItemPtr(i)); }
    const float* TexCoord(int i) const { return static_cast<const float*>(objTexCoords.GetItemPtr(i)); }
};

int localMaterialID(FXObjModel* obj, const char* name);
MObjGroup* localFindGroup1(FXObjModel* obj, const char* name);
MObjGroup* localFindGroup(FXObjModel* obj, const char* name);

// The import (model_obj_import.cpp): one mesh per material appended to the model's srcMeshes.
void localImportObj(FXModel* model, FXObjModel* obj);
int localFindCreateObjVertex(FXMesh* mesh, FXObjModel* obj, int p, int n, int t);
void localPushIndice(FXMesh* mesh, int index);
