// Frame animations, reading and writing: the "za03" file with one shared structure and one
// vector map per frame, and the older form that lists the frames' models.
//
// Files and records are untrusted. Besides the checks of the sub-readers, a load is refused
// (animation empty, false, an err line) when counts disagree (frame times, names), when a
// count or a length runs past the bytes that are there, when the meshes' index counts add up
// to more than the bytes left for their index streams, when a frame's values do not fit the
// shared index streams, and when the frames would take more memory than kExpansion times the
// record's size plus kExpansionFloor: a small record can't make the loader build thousands
// of copies of a large structure.
#include <cstring>

#include "base/fileio.h"
#include "base/trace.h"
#include "geom/anim.h"
#include "geom/mesh.h"
#include "package/package.h"

static const double kExpansion = 64.0;
static const double kExpansionFloor = 16.0 * 1024 * 1024;
// The smallest encoding of one mesh in the "za03" body: its header's two counts and its
// index stream's length.
static const int kMinMeshBytes = 12;
// The older form's frames are separate models: together they may not take more than twice
// the package's data (package form) or this many bytes of files (file form).
static const long long kV02FileBudget = 1LL << 30;

// The sources the loaders read from: a file or a package record, with the same fields.
class FXAnimSource {
public:
    const char* what;  // named in err lines
    explicit FXAnimSource(const char* w) : what(w) {}
    virtual ~FXAnimSource() {}
    virtual long long Left() = 0;  // bytes left; -1 when unknown
    virtual bool Strings(FXStrArray* a) = 0;
    virtual bool Ints(FXArray* a) = 0;
    virtual bool Graph(FXBezierGraph* g) = 0;
    virtual bool Word(int* v) = 0;
    virtual bool Byte(int* v) = 0;
    virtual bool String(FXStr* s) = 0;
    virtual FXMatlib* Matlib(const char* name) = 0;
    virtual bool MeshHead(FXMesh* m, FXMatlib* lib) = 0;
    virtual bool Pool(FXNumPool* p) = 0;
    virtual bool Map(FXVectorMap* m) = 0;
    // The older form: the bytes behind a frame's name (-1 when it names nothing) and loading it.
    virtual long long FrameBytes(const char* name) = 0;
    virtual bool NamesFrame(const char* name) = 0;  // a file name, or an entry number
    virtual bool LoadFrame(const char* name, FXModel* m) = 0;
    virtual long long FrameBudget() = 0;  // the most bytes all frames together may name

    bool Fail(const char* fmt, ...) FX_PRINTF(2, 3);
};

bool FXAnimSource::Fail(const char* fmt, ...)
{
    FXStr s;
    va_list ap;
    va_start(ap, fmt);
    s.FormatV(fmt, ap);
    va_end(ap);
    err("animation %s: %s\n", what, s.str);
    return false;
}

class FXAnimFile : public FXAnimSource {
public:
    FILE* f;
    FXAnimFile(FILE* file, const char* w) : FXAnimSource(w), f(file) {}
    long long Left() override { return fxFileRemaining(f); }
    bool Strings(FXStrArray* a) override { return a->Load(f); }
    bool Ints(FXArray* a) override { return a->Load(f); }
    bool Graph(FXBezierGraph* g) override { return g->Load(f); }
    bool Word(int* v) override { return fxReadInt32(f, v); }
    bool Byte(int* v) override
    {
        *v = std::fgetc(f);
        return *v != EOF;
    }
    bool String(FXStr* s) override { return s->Load(f); }
    FXMatlib* Matlib(const char* name) override
    {
        return fxglobalEnv ? fxglobalEnv->LoadMatlib(name) : nullptr;
    }
    bool MeshHead(FXMesh* m, FXMatlib* lib) override { return m->LoadMeshI(f, lib); }
    bool Pool(FXNumPool* p) override { return p->Load(f); }
    bool Map(FXVectorMap* m) override { return m->Load(f); }
    long long FrameBytes(const char* name) override
    {
        FILE* g = std::fopen(name, "rb");
        if (!g) return -1;
        long long n = fxFileRemaining(g);
        std::fclose(g);
        return n;
    }
    bool NamesFrame(const char* name) override { return name && name[0]; }
    bool LoadFrame(const char* name, FXModel* m) override { return m->Load(name); }
    long long FrameBudget() override { return kV02FileBudget; }
};

class FXAnimRecord : public FXAnimSource {
public:
    FXPackage* pck;
    FXPackageData* rec;
    FXAnimRecord(FXPackage* p, FXPackageData* r, const char* w) : FXAnimSource(w), pck(p), rec(r) {}
    long long Left() override { return rec->remaining; }
    // A count (or length) whose smallest encoding runs past the record is refused.
    bool Fits(int itemBytes)
    {
        if (rec->remaining < 4) return false;
        int n;
        std::memcpy(&n, rec->cur, 4);
        return n >= 0 && n <= (rec->remaining - 4) / itemBytes;
    }
    bool Strings(FXStrArray* a) override
    {
        if (!Fits(4)) return false;
        rec->ReadStringArray(a);
        return true;
    }
    bool Ints(FXArray* a) override { return rec->ReadArrayHeld(a); }
    bool Graph(FXBezierGraph* g) override { return g->LoadC(pck, rec); }
    bool Word(int* v) override
    {
        if (rec->remaining < 4) return false;
        *v = rec->ReadInt();
        return true;
    }
    bool Byte(int* v) override
    {
        if (rec->remaining < 1) return false;
        *v = rec->cur[0];
        rec->ReadBlc(1);
        return true;
    }
    bool String(FXStr* s) override
    {
        if (!Fits(1)) return false;
        rec->ReadString(s);
        return true;
    }
    FXMatlib* Matlib(const char* name) override
    {
        return fxglobalEnv ? fxglobalEnv->LoadMatlibC(pck, name) : nullptr;
    }
    bool MeshHead(FXMesh* m, FXMatlib* lib) override { return m->LoadMeshIC(pck, rec, lib); }
    bool Pool(FXNumPool* p) override { return p->LoadC(pck, rec); }
    bool Map(FXVectorMap* m) override { return m->LoadC(pck, rec); }
    static bool Entry(const char* name, int* id) { return fxParseInt(name, id); }
    long long FrameBytes(const char* name) override
    {
        int id;
        FXPackageData* d = pck && Entry(name, &id) ? pck->GetDataPtr(id) : nullptr;
        return d ? d->size : -1;
    }
    bool NamesFrame(const char* name) override
    {
        int id;
        return Entry(name, &id);
    }
    bool LoadFrame(const char* name, FXModel* m) override
    {
        int id;
        return Entry(name, &id) && m->LoadCN(pck, id);
    }
    long long FrameBudget() override { return pck ? 2LL * pck->dataSize : 0; }
};

// ---- shared head: items 2 to 6 ----------------------------------------------------------------

bool FXAnim::ReadHead(FXAnimSource& src)
{
    if (!src.Strings(&frameNames)) return src.Fail("damaged frame names");
    if (!src.Ints(&frameTimes)) return src.Fail("damaged frame times");
    if (frameTimes.count != frameNames.count)
        return src.Fail("%d frame times for %d frames", frameTimes.count, frameNames.count);
    if (!src.Graph(&timing)) return src.Fail("damaged timing graph");
    int aux = 0, flags[4] = {0, 0, 0, 0};
    if (!src.Word(&aux)) return src.Fail("ends before its flags");
    for (int& b : flags)
        if (!src.Byte(&b)) return src.Fail("ends inside its flags");
    std::memcpy(&auxValue, &aux, 4);
    playing = flags[0] == 1;
    backward = flags[1] == 1;
    loop = flags[2] == 1;
    pingPong = flags[3] == 1;
    return true;
}

void FXAnim::WriteHead(FILE* f) const
{
    frameNames.Save(f);
    frameTimes.Save(f);
    timing.Save(f);
    int aux;
    std::memcpy(&aux, &auxValue, 4);
    fxWriteInt32(f, aux);
    const bool flags[4] = {playing, backward, loop, pingPong};
    for (bool b : flags) std::fputc(b ? 1 : 0, f);
}

// ---- version 3 ----------------------------------------------------------------------------------

static bool localOverBudget(double bytes, long long recordBytes)
{
    double have = recordBytes > 0 ? static_cast<double>(recordBytes) : 0.0;
    return bytes > kExpansion * have + kExpansionFloor;
}

static FXMesh* localSrcMesh(FXModel* m, int i)
{
    return i >= 0 && i < m->srcMeshes.count ? static_cast<FXMesh*>(m->srcMeshes.items[i]) : nullptr;
}

// Reads the pools and the frames' maps once the frames exist; the pools are freed by the caller.
static bool localReadFrames(FXAnim* a, FXAnimSource& src, FXArray& pools, int M)
{
    int F = a->frames.count;
    FXModel* first = a->GetFrame(0);
    FXVectorMap map;
    for (int f = 0; f < F; f++) {
        if (!src.Map(&map)) return src.Fail("damaged vector map of frame %d", f);
        FXModel* model = a->GetFrame(f);
        for (int m = 0; m < M; m++) {
            FXMesh* mesh = localSrcMesh(model, m);
            FXMesh* ref = localSrcMesh(first, m);
            if (f > 0) {
                mesh->CopyMeshI(ref);
                if (mesh->vertexCapacity < ref->vertexCount || mesh->indexCapacity < ref->indexCount)
                    return src.Fail("no memory for frame %d", f);
            }
            int slots = mesh->indexCount;
            if (!mesh->FromVMap(&map, static_cast<FXNumPool*>(pools.items[m])) || mesh->indexCount != slots ||
                !mesh->IndicesValid())
                return src.Fail("frame %d mesh %d: the index stream does not fit the frame's values", f, m);
            if (f > 0 && mesh->vertexCount != ref->vertexCount)
                return src.Fail("frame %d mesh %d has %d vertices, frame 0 has %d", f, m, mesh->vertexCount,
                                ref->vertexCount);
        }
    }
    return true;
}

bool FXAnim::ReadBody_v03(FXAnimSource& src)
{
    long long recordBytes = src.Left();
    int F = frameNames.count, M = 0;
    if (!src.Word(&M)) return src.Fail("ends before its mesh count");
    if (M < 0 || (recordBytes >= 0 && M > recordBytes / kMinMeshBytes))
        return src.Fail("mesh count %d beyond its bytes", M);
    if (F == 0 && M > 0) return src.Fail("%d meshes and no frames", M);
    // Models and empty meshes of every frame, working copies included.
    double objects = 2.0 * F * (sizeof(FXModel) + static_cast<double>(M) * sizeof(FXMesh));
    if (localOverBudget(objects, recordBytes))
        return src.Fail("%d frames of %d meshes beyond its size", F, M);
    for (int f = 0; f < F; f++) {
        FXModel* model = new FXModel();
        model->name.Set(frameNames.items[f] ? frameNames.items[f] : "");
        frames.Push(model);
        for (int m = 0; m < M; m++) model->srcMeshes.Push(new FXMesh());
    }
    FXStr libName;
    if (!src.String(&libName)) return src.Fail("damaged material library name");
    if (F == 0) return true;
    FXModel* first = GetFrame(0);
    first->matlibName.Set(libName.str);
    FXMatlib* lib = src.Matlib(libName.str);
    first->matlib = lib;
    if (lib)
        for (int f = 1; f < F; f++) {
            GetFrame(f)->matlib = lib;
            lib->refCount++;
        }

    long long slots = 0;
    double frameBytes = 0.0;
    for (int m = 0; m < M; m++) {
        FXMesh* mesh = localSrcMesh(first, m);
        if (!src.MeshHead(mesh, lib)) return src.Fail("damaged header of mesh %d", m);
        slots += mesh->indexCount;
        long long left = src.Left();
        if (left >= 0 && slots > left)
            return src.Fail("mesh %d: more indices than bytes for their streams", m);
        frameBytes += static_cast<double>(mesh->vertexCount) * sizeof(tagFXVertex) +
                      static_cast<double>(mesh->indexCount) * sizeof(int);
    }
    // Every frame holds its source meshes and a working copy of them.
    if (localOverBudget(2.0 * F * frameBytes, recordBytes))
        return src.Fail("%d frames of %.0f bytes each beyond its size", F, frameBytes);

    FXArray pools;
    bool ok = true;
    for (int m = 0; m < M && ok; m++) {
        // Exactly sized: the writer's 800000-byte growth step is only for packing.
        FXNumPool* pool = new FXNumPool();
        pools.Push(pool);
        if (!src.Pool(pool))
            ok = src.Fail("damaged index stream of mesh %d", m);
        else if (pool->size < localSrcMesh(first, m)->indexCount)
            ok = src.Fail("index stream of mesh %d shorter than its %d indices", m,
                          localSrcMesh(first, m)->indexCount);
    }
    if (ok) ok = localReadFrames(this, src, pools, M);
    for (int m = 0; m < pools.count; m++) delete static_cast<FXNumPool*>(pools.items[m]);
    if (!ok) return false;
    for (int f = 0; f < F; f++) {
        GetFrame(f)->UpdateMeshes();
        GetFrame(f)->ResizeTextCoords();
    }
    return true;
}

bool FXAnim::Load_v03(FILE* f)
{
    FXAnimFile src(f, "file");
    return ReadHead(src) && ReadBody_v03(src);
}

bool FXAnim::Load_v03CN(FXPackage* pck, FXPackageData* rec)
{
    FXAnimRecord src(pck, rec, "record");
    return ReadHead(src) && ReadBody_v03(src);
}

// The packed form keeps one structure for all frames: every frame needs frame 0's meshes with
// the same index lists and vertex counts.
bool FXAnim::SharesStructure() const
{
    FXModel* first = GetFrame(0);
    if (!first) return frames.count == 0;
    for (int f = 0; f < frames.count; f++) {
        FXModel* m = GetFrame(f);
        if (!m || m->meshes.count != first->meshes.count) return false;
        for (int i = 0; i < first->meshes.count; i++) {
            FXMesh* a = first->EnumMeshes(i);
            FXMesh* b = m->EnumMeshes(i);
            if (!a || !b || a->vertexCount != b->vertexCount || a->indexCount != b->indexCount) return false;
            if (a->indexCount > 0 && std::memcmp(a->indices, b->indices, sizeof(int) * a->indexCount) != 0)
                return false;
            if (!a->IndicesValid()) return false;
        }
    }
    return true;
}

bool FXAnim::Save_v03(FILE* f)
{
    if (!f) return false;
    if (!SharesStructure()) {
        err("animation: the frames do not share frame 0's meshes; not saved as \"za03\"\n");
        return false;
    }
    FXStr("za03").Save(f);
    WriteHead(f);
    FXModel* first = GetFrame(0);
    int M = first ? first->meshes.count : 0;
    fxWriteInt32(f, M);
    (first ? first->matlibName : FXStr()).Save(f);
    if (!first) return std::ferror(f) == 0;
    // Every frame is compacted alike (same index lists), so vertex numbers agree between the
    // frames when TestRedirect compares them.
    for (int fr = 0; fr < frames.count; fr++)
        for (int m = 0; m < M; m++) GetFrame(fr)->EnumMeshes(m)->DiscardVertices();

    FXVectorMap map;
    FXNumPool** pools = new FXNumPool*[M > 0 ? M : 1];
    FXArray* redir = new FXArray[3 * (M > 0 ? M : 1)];
    bool ok = true;
    for (int m = 0; m < M; m++) {
        pools[m] = new FXNumPool(FX_NUMPOOL_SAVE_STEP);
        FXArray* r[3] = {&redir[3 * m], &redir[3 * m + 1], &redir[3 * m + 2]};
        FXMesh* mesh = first->EnumMeshes(m);
        if (ok && !mesh->ToVMap(&map, pools[m], this, m, r)) ok = false;
        mesh->SaveMeshI(f);
    }
    for (int m = 0; m < M; m++) pools[m]->Save(f);
    for (int fr = 0; fr < frames.count && ok; fr++) {
        if (fr > 0)
            for (int m = 0; m < M && ok; m++) {
                FXArray* r[3] = {&redir[3 * m], &redir[3 * m + 1], &redir[3 * m + 2]};
                ok = GetFrame(fr)->EnumMeshes(m)->ApplyRedir(&map, r);
            }
        map.Save(f);
    }
    for (int m = 0; m < M; m++) delete pools[m];
    delete[] pools;
    delete[] redir;
    if (!ok) err("animation: the frames could not be packed\n");
    return ok && std::ferror(f) == 0;
}

// ---- version 2 ----------------------------------------------------------------------------------

bool FXAnim::ReadFrames_v02(FXAnimSource& src)
{
    int F = frameNames.count;
    long long total = 0, budget = src.FrameBudget(), nameBytes = 0;
    int named = 0;
    for (int i = 0; i < F; i++) {
        const char* name = frameNames.items[i];
        long long n = name ? src.FrameBytes(name) : 0;
        if (n > 0) total += n;
        if (total > budget) return src.Fail("frames of more than %lld bytes", budget);
        nameBytes += 4 + (name ? static_cast<long long>(std::strlen(name)) : 0);
        if (src.NamesFrame(name)) named++;
    }
    // Every named frame gets a model, found or not: their number is bounded by the names' bytes.
    if (localOverBudget(static_cast<double>(named) * sizeof(FXModel), nameBytes))
        return src.Fail("%d frame models beyond its size", named);
    for (int i = 0; i < F; i++) {
        const char* name = frameNames.items[i];
        if (!src.NamesFrame(name)) {
            frames.Push(nullptr);
            continue;
        }
        FXModel* model = new FXModel();
        frames.Push(model);
        // A model that can't be found or read stays empty (the model said why).
        if (!src.LoadFrame(name, model)) continue;
        model->UpdateMeshes();
        model->ResizeTextCoords();
    }
    return true;
}

bool FXAnim::Load_v02(FILE* f)
{
    FXAnimFile src(f, "file");
    return ReadHead(src) && ReadFrames_v02(src);
}

bool FXAnim::Load_v02CN(FXPackage* pck, FXPackageData* rec)
{
    FXAnimRecord src(pck, rec, "record");
    return ReadHead(src) && ReadFrames_v02(src);
}

bool FXAnim::Save_v02(FILE* f)
{
    if (!f) return false;
    WriteHead(f);
    return std::ferror(f) == 0;
}

// ---- files and package entries ------------------------------------------------------------------

static bool localIsMagic(const unsigned char* b)
{
    return b[0] == 4 && std::memcmp(b + 4, "za03", 4) == 0;
}

bool FXAnim::Load(const char* path)
{
    Destroy();
    FILE* f = path ? fxOpenRegular(path, "animation") : nullptr;
    if (!f) return false;
    unsigned char head[8];
    bool v3 = std::fread(head, 1, 8, f) == 8 && localIsMagic(head);
    if (!v3) std::rewind(f);
    bool ok = v3 ? Load_v03(f) : Load_v02(f);
    std::fclose(f);
    if (!ok) {
        err("animation %s: not loaded\n", path);
        Destroy();
    }
    return ok;
}

bool FXAnim::LoadCN(FXPackage* pck, int entry)
{
    Destroy();
    FXPackageData* rec = pck ? pck->GetDataPtr(entry) : nullptr;
    if (!rec || rec->size <= 7) {
        err("animation entry %d: %s\n", entry, rec ? "too short" : "missing");
        return false;
    }
    bool ok;
    if (localIsMagic(rec->start)) {
        FXStr magic;
        rec->ReadString(&magic);
        ok = Load_v03CN(pck, rec);
    } else {
        rec->Reseek();
        ok = Load_v02CN(pck, rec);
    }
    if (!ok) {
        err("animation entry %d: not loaded\n", entry);
        Destroy();
    }
    return ok;
}

template <class Write>
static bool localSave(const char* path, Write write)
{
    FXSafeSave s;
    if (!path || !s.Begin(path, "animation")) return false;
    if (!write(s.File())) {
        s.Abort();
        return false;
    }
    return s.Commit();
}

bool FXAnim::Save(const char* path)
{
    return localSave(path, [this](FILE* f) { return Save_v03(f); });
}

bool FXAnim::Save_v02(const char* path)
{
    return localSave(path, [this](FILE* f) { return Save_v02(f); });
}
