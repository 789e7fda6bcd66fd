// Packed vertex storage: the shared table of distinct positions, normals and texture
// coordinates of a model or animation (FXVectorMap), the per-mesh index stream (FXNumPool),
// and the callback that decides whether two vertices may share a stored value.
//
// Index stream: per index slot a flag byte, then the position, normal and texture-coordinate
// numbers whose field code is not 0. Bits 0-1 position, 2-3 normal, 4-5 texture coordinate,
// 6-7 zero. Code 0: previous number + 1 (nothing stored; before the first slot the previous
// number is -1); 1: one byte; 2: two-byte little-endian word; 3: four-byte little-endian int.
#pragma once
#include <cstdio>

#include "base/arrays.h"

class FXPackage;
class FXPackageData;
struct tagFXVertex;

#define FX_NUMPOOL_SAVE_STEP 800000  // growth step of the pools the model and animation writers use

// Field codes of the index stream's flag byte.
enum {
    FX_NUM_NEXT = 0,  // previous number + 1
    FX_NUM_BYTE = 1,
    FX_NUM_WORD = 2,
    FX_NUM_INT = 3,
};
#define FX_NUM_POS_SHIFT 0
#define FX_NUM_NORM_SHIFT 2
#define FX_NUM_TEX_SHIFT 4

// A growable byte stream with a read cursor.
class FXNumPool {
public:
    unsigned char* data;  // owned; null until the first growth
    unsigned char* readPtr;
    int readPos;  // bytes consumed by reading
    int size;     // bytes in use
    int capacity;
    int growStep;

    FXNumPool();
    explicit FXNumPool(int step);
    ~FXNumPool();
    FXNumPool(const FXNumPool&) = delete;
    FXNumPool& operator=(const FXNumPool&) = delete;

    void DestroyBuf();
    // Grows to at least n bytes in whole growth steps, keeping the contents and zeroing the
    // added bytes; false (nothing changed) when that is more than 2 GiB or memory runs out.
    bool Realloc(int n);
    // Append little-endian; false (nothing appended) when the pool can't grow.
    bool PushByte(unsigned char v)
    {
        if (capacity - size < 1 && !Grow(1)) return false;
        data[size++] = v;
        return true;
    }
    bool PushWord(unsigned short v)
    {
        if (capacity - size < 2 && !Grow(2)) return false;
        data[size++] = static_cast<unsigned char>(v);
        data[size++] = static_cast<unsigned char>(v >> 8);
        return true;
    }
    bool PushInt(int v)
    {
        if (capacity - size < 4 && !Grow(4)) return false;
        unsigned u = static_cast<unsigned>(v);
        data[size++] = static_cast<unsigned char>(u);
        data[size++] = static_cast<unsigned char>(u >> 8);
        data[size++] = static_cast<unsigned char>(u >> 16);
        data[size++] = static_cast<unsigned char>(u >> 24);
        return true;
    }

    void Reseek()
    {
        readPtr = data;
        readPos = 0;
    }
    // False, with the output untouched, when fewer bytes than the value needs remain.
    bool GetNextByte(unsigned char* v)
    {
        if (size - readPos < 1) return false;
        *v = readPtr[0];
        readPtr += 1;
        readPos += 1;
        return true;
    }
    bool GetNextWord(unsigned short* v)
    {
        if (size - readPos < 2) return false;
        *v = static_cast<unsigned short>(readPtr[0] | (readPtr[1] << 8));
        readPtr += 2;
        readPos += 2;
        return true;
    }
    bool GetNextInt(int* v)
    {
        if (size - readPos < 4) return false;
        unsigned u = static_cast<unsigned>(readPtr[0]) | (static_cast<unsigned>(readPtr[1]) << 8) |
                     (static_cast<unsigned>(readPtr[2]) << 16) | (static_cast<unsigned>(readPtr[3]) << 24);
        *v = static_cast<int>(u);
        readPtr += 4;
        readPos += 4;
        return true;
    }

    // The record: int32 byte count S, then S bytes. The loaders reuse the buffer and rewind
    // the cursor; a negative count or one beyond the bytes there leaves the pool empty (false).
    bool Save(FILE* f) const;
    bool Load(FILE* f);
    bool LoadC(FXPackage* pkg, FXPackageData* rec);

private:
    bool Grow(int more);  // Realloc(size + more), refused past 2 GiB
};

// May the vertex (meshA, vertexA) being stored reuse a value first stored for (meshB, vertexB)?
class PMeshSaveClb {
public:
    virtual ~PMeshSaveClb() {}
    virtual bool TestRedirect(int meshA, int vertexA, int meshB, int vertexB) = 0;
};

class FXValueIndex;
class FXTripleIndex;

// Distinct positions, normals and texture coordinates shared by the meshes of one model or
// animation, and the triple index that rebuilds vertices from the index stream.
//
// Values are matched by exact floating equality (0 equals -0, a NaN matches nothing). The
// search finds the first stored value, in storage order, that is equal and that the callback
// accepts, as a scan from value 0 would; it is answered from a hash index of the stored
// values, which follows PushVec*, SetVec*, Load, LoadC, Mangle* and Destroy. Code that writes
// the float tables or counts directly calls DropIndex() afterwards.
class FXVectorMap {
public:
    FXArray posMesh, posVertex;  // per stored position: mesh and vertex it was first stored for
    FXArray normMesh, normVertex;
    FXArray texMesh, texVertex;
    FXFloatArray positions;  // x, y, z per position
    FXFloatArray normals;    // x, y, z per normal
    FXFloatArray texCoords;  // u, v per texture coordinate
    // Triple index of the rebuild, indexed by value number: the first rebuilt vertex using
    // the value (or -1), and owned FXArray* lists of all its users (null until a second one).
    FXArray posFirstUse, normFirstUse, texFirstUse;
    FXArray posUses, normUses, texUses;
    int posCount, normCount, texCount;
    bool scanLinear;  // search by the plain scan from value 0 (the reference the index must match)

    FXVectorMap();
    ~FXVectorMap();
    FXVectorMap(const FXVectorMap&) = delete;
    FXVectorMap& operator=(const FXVectorMap&) = delete;

    void Destroy();

    // The number of an equal stored value the callback accepts, else the new number the value
    // is appended under; -1 only when memory runs out.
    int PushVecPos(tagFXVertex* v, PMeshSaveClb* clb, int mesh, int vertex);
    int PushVecNorm(tagFXVertex* v, PMeshSaveClb* clb, int mesh, int vertex);
    int PushVecTex(tagFXVertex* v, PMeshSaveClb* clb, int mesh, int vertex);
    // The first equal stored value the callback accepts (TestRedirect(mesh, vertex, mesh and
    // vertex the value was first stored for; -1, -1 for values that came from a record)); -1.
    int FindVecPos(int mesh, int vertex, tagFXVertex* v, PMeshSaveClb* clb);
    int FindVecNorm(int mesh, int vertex, tagFXVertex* v, PMeshSaveClb* clb);
    int FindVecTex(int mesh, int vertex, tagFXVertex* v, PMeshSaveClb* clb);

    // Numbers outside the table copy or change nothing (false).
    bool GetVecPos(int i, float* out) const;
    bool GetVecNorm(int i, float* out) const;
    bool GetVecTex(int i, float* out) const;
    bool SetVecPos(tagFXVertex* v, int i);
    bool SetVecNorm(tagFXVertex* v, int i);
    bool SetVecTex(tagFXVertex* v, int i);

    // Triple index. Each rebuilt vertex number is pushed once (between ClearUsed calls);
    // numbers outside the tables are ignored by PushUsed and found by nothing. ClearUsed also
    // sizes the tables to the value counts (one entry per value).
    void PushUsed(int p, int n, int t, int vertex);
    int GetUsed(int p, int n, int t) const;
    int GetUsed1(int vertex, int n, int t) const;
    void ClearUsed();

    // The record: int32 P, P position floats; int32 N, N normal floats; int32 T, T texture
    // floats. The loaders set the counts (P / 3, N / 3, T / 2) and size the triple index; a
    // count that is negative or beyond the bytes there leaves the map empty (false).
    bool Save(FILE* f) const;
    bool Load(FILE* f);
    bool LoadC(FXPackage* pkg, FXPackageData* rec);

    // Reversible difference transform of one table (forward, or back with double arithmetic).
    void ManglePos(bool forward);
    void MangleNorm(bool forward);
    void MangleTex(bool forward);

    void DropIndex();
    // A hint that v's values will be looked up soon (the search loads their index entries).
    void Prefetch(const tagFXVertex* v) const;

private:
    FXValueIndex* posIndex;  // owned, made on first use
    FXValueIndex* normIndex;
    FXValueIndex* texIndex;
    FXTripleIndex* triples;
    void ResetUsed();
    bool FitUsed();
};
