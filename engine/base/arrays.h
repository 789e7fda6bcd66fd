// Growable arrays: machine words, owned strings, floats, and items of an owner-chosen size.
#pragma once
#include <cstdint>
#include <cstdio>

// Declares growable arrays that keep count used slots out of capacity allocated ones in a single
// block. Adding to a full typed array goes through Realloc, which never shrinks the block and
// leaves it as it was when memory runs out, so a failed Push shows only as an unchanged count.
// Growth moves the block and invalidates pointers into it. RemoveAll keeps the storage for reuse;
// DestroyBuf frees it.
class FXArray {  // pointers or 32-bit integers; never owns what its pointers point to
public:
    void** items;
    int count;
    int capacity;
    // Slots added when Push finds the array full, at least 1: with step 4, five pushes onto an
    // empty array leave capacity 8.
    int step;

    FXArray();
    explicit FXArray(int growStep);
    ~FXArray();
    FXArray(const FXArray&) = delete;
    FXArray& operator=(const FXArray&) = delete;

    void Realloc(int n);
    void Push(void* v);
    void PushInt(int v) { Push(reinterpret_cast<void*>(static_cast<intptr_t>(v))); }
    // Counts a slot without writing it: new storage reads as null, but a slot reused after Pop or
    // RemoveAll still holds its old value.
    void PushVoid();
    void* Pop();
    void Insert(int pos, void* v);
    void* First() const;
    void* Last() const;
    int Findpos(void* v) const;
    int FindposInt(int v) const { return Findpos(reinterpret_cast<void*>(static_cast<intptr_t>(v))); }
    void MovePos(int i, int dir);
    void Remove(void* v);
    void RemovePos(int i);
    void RemoveAll() { count = 0; }
    bool IsEmpty() const { return count < 1; }
    void DestroyBuf();

    int GetInt(int i) const { return static_cast<int>(reinterpret_cast<intptr_t>(items[i])); }
    void SetInt(int i, int v) { items[i] = reinterpret_cast<void*>(static_cast<intptr_t>(v)); }

    void Save(FILE* f) const;  // integers only, as 32-bit values
    bool Load(FILE* f);
};

class FXStrArray {  // owned heap strings; an empty string is stored as null
public:
    char** items;
    int count;
    int capacity;
    int step;

    FXStrArray();
    explicit FXStrArray(int growStep);
    ~FXStrArray();
    FXStrArray(const FXStrArray&) = delete;
    FXStrArray& operator=(const FXStrArray&) = delete;

    void Realloc(int n);
    void Push(const char* s);
    void Pop();
    void Insert(int pos, const char* s);
    const char* First() const;
    const char* Last() const;
    int Findpos(const char* s) const;
    void MovePos(int i, int dir);
    void Remove(const char* s);
    void RemovePos(int i);
    void RemoveAll();
    bool IsEmpty() const { return count < 1; }
    void DestroyBuf();
    // Copies s before freeing the old string, so s may point into the item being replaced. An
    // empty text becomes an allocated "" here, where Push stores null; Findpos matches either.
    char* Change(int i, const char* s);

    void Save(FILE* f) const;
    void SaveShortPaths(FILE* f, const char* baseDir) const;
    bool Load(FILE* f);
};

class FXFloatArray {
public:
    float* items;
    int count;
    int capacity;
    int step;

    FXFloatArray();
    explicit FXFloatArray(int growStep);
    ~FXFloatArray();
    FXFloatArray(const FXFloatArray&) = delete;
    FXFloatArray& operator=(const FXFloatArray&) = delete;

    void Realloc(int n);
    void Push(float v);
    float Pop();
    void Insert(int pos, float v);
    float First() const;
    float Last() const;
    void MovePos(int i, int dir);
    void RemovePos(int i);
    void RemoveAll() { count = 0; }
    bool IsEmpty() const { return count < 1; }
    void DestroyBuf();

    void Save(FILE* f) const;
    bool Load(FILE* f);
};

class FXMemory {  // the owner sets itemSize before the first growth and keeps count itself
public:
    void* data;
    int count;
    int capacity;
    int itemSize;

    FXMemory();
    ~FXMemory();
    FXMemory(const FXMemory&) = delete;
    FXMemory& operator=(const FXMemory&) = delete;

    // Carries over only the first count items, so count must cover the data already written before
    // growing.
    void Realloc(int n);
    void* GetItemPtr(int i) const;
    void DestroyBuf();
};
