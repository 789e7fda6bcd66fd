// The asset package: one file holding every entry's payload, its entry table, the record
// cursor over one entry, and the name server that hands out entry numbers while building.
#pragma once
#include <cstddef>
#include <cstdio>

#include "base/arrays.h"
#include "base/strings.h"

// Bounds-checked cursor over bytes it does not own; little-endian record encoding.
class FXPackageData {
public:
    unsigned char* start;
    int size;
    unsigned char* cur;
    int remaining;

    FXPackageData();
    void InitData(void* p, int size);
    void Reseek();

    void* ReadCopyBlc(void* dst, int n);  // null (nothing copied) when fewer than n bytes remain
    void* ReadBlc(int n);                 // position of the n bytes, used in place
    bool ReadBool();
    int ReadInt();
    float ReadFloat();
    double ReadDouble();
    void ReadFloat4(float* out);
    void ReadString(FXStr* s);
    void ReadStringArray(FXStrArray* a);
    void ReadArray(FXArray* a);
    // ReadArray for a count that must be there in full: false (array empty) when the count is
    // negative or its items run past the record.
    bool ReadArrayHeld(FXArray* a);
    void ReadFloatArray(FXFloatArray* a);

    void WriteInt(int v);
    void WriteArray(FXArray* a);
};

// Entry names in order of creation; the entry number of name i is baseId + i. Numbers end at
// INT_MAX: a name beyond gets none (BuildId and FindId answer -1).
class FXNameServer : public FXStrArray {
public:
    long long baseId;  // INT_MAX + 1 when a loaded package already uses INT_MAX

    FXNameServer() : baseId(0) {}
    int BuildId(const char* name);
    int FindId(const char* name) const;
    void Destroy();
};

// DevIL image type codes used as entry data types; every other entry has type -1.
enum {
    FX_TYPE_NONE = -1,
    FX_TYPE_BMP = 1056,
    FX_TYPE_JPG = 1061,
    FX_TYPE_PNG = 1066,
    FX_TYPE_TGA = 1069,
    FX_TYPE_GIF = 1078,
};

class FXPackage : public FXNameServer {
public:
    unsigned char* data;  // every payload, back to back
    int dataSize;
    FXArray ids;         // entry numbers
    FXArray offsets;     // payload offsets into data
    FXArray sizes;       // payload sizes
    FXArray types;       // data types
    FXArray records;     // owned FXPackageData*, one per entry
    FXArray pendingIds;  // queued by AddDataFile
    FXStrArray pendingPaths;
    FXStrArray tmpFiles;
    FXStr baseDir;         // where asset file names are resolved while building
    unsigned char* block;  // heap block that holds the data area (a loaded file keeps its body)
    FILE* file;            // an opened package: the file the records are read from on demand
    long long fileData;    // where its data area starts in the file
    FXArray owned;         // an opened package: per entry, the bytes read for its record (or null)

    FXPackage();
    ~FXPackage();
    FXPackage(const FXPackage&) = delete;
    FXPackage& operator=(const FXPackage&) = delete;

    bool Load(const char* path);                       // false leaves the package empty
    bool LoadFromMemory(const void* bytes, size_t n);  // a whole package file image, copied
    // Reads the header and the tables only; each record's bytes are read from the file when
    // GetDataPtr first asks for it (data stays null). A transposed body is loaded whole. The
    // same refusals as Load; a record the file no longer holds in full is answered null.
    bool Open(const char* path);
    // An opened package: frees the bytes read for every record; records handed out before
    // are invalid, and an entry asked for again is read again. Nothing for a loaded package.
    // (An opened package is for reading: Save works on loaded or built ones.)
    void DropRecords();
    void Destroy();
    FXPackageData* GetDataPtr(int id);
    int GetDataType(int id) const;
    void RecompClasses();

    bool CheckFile(const char* path, int* size, int* type);
    void AddDataFile(int id, const char* path);
    void AddDataFile1(FXStr* path);
    void AddTmpFile(const char* path);
    void DeleteTmpFiles();
    bool Save(const char* path, int flags);  // bit 0: transposed body

    bool SaveNames(const char* path);
    bool LoadNames(const char* path);
    bool SaveNamesCpp(const char* path);

private:
    bool LoadBlock(unsigned char* fileBlock, size_t n);  // takes ownership of fileBlock
    // The header at the start of a file image of n bytes (or its first n bytes): its length and
    // whether the body is transposed; false (and why, in the log) when it is no package's.
    static bool CheckHeader(const unsigned char* bytes, size_t n, int* headerLen, bool* transposed);
    void TakeBaseIdFromEntries();  // the name server's numbers start after the largest id
    bool ReadTables(FILE* f, long long bodySize);
    FXPackageData* ReadRecord(int i);
    bool EntryInside(int i) const;
};

// Transposes the body in place: the first S*S bytes (S = integer square root of the size) as an
// S by S byte matrix; the bytes behind them stay. Its own inverse.
void fxPackageTranspose(unsigned char* body, size_t bytes);
// The largest S with S * S <= n, exact for every n.
size_t fxIntSqrt(size_t n);
