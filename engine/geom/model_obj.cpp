// FXObjModel: the two passes over an OBJ text (counting, then filling), groups, materials
// by first use, and the library named by "mtllib".
#include "geom/model_obj.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/fileio.h"
#include "base/paths.h"
#include "base/trace.h"
#include "geom/matlib.h"
#include "render/env.h"

#define FX_OBJ_PIECE 0x400  // lines are read in pieces of at most this many characters
// Faces that name numbers outside the tables are traced one by one up to this many.
#define FX_OBJ_TRACED_REJECTS 8

MObjGroup::MObjGroup() : writeCursor(0)
{
    triangleNumbers.itemSize = 4;
}

// The reading position in the text, with the word and line pieces of formatted input.
struct localObjText {
    const char* p;
    const char* end;
    int line;  // 1-based, for traces
};

static bool localIsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

static void localSkipSpaces(localObjText* t)
{
    while (t->p < t->end && localIsSpace(*t->p)) {
        if (*t->p == '\n') t->line++;
        t->p++;
    }
}

// Skips blanks up to the end of the line (the line break stays).
static void localSkipBlanks(localObjText* t)
{
    while (t->p < t->end && *t->p != '\n' && localIsSpace(*t->p)) t->p++;
}

// "%s": the next word, cut at size - 1 characters (the rest of a longer word is dropped).
static bool localReadWord(localObjText* t, char* buf, int size)
{
    localSkipSpaces(t);
    if (t->p >= t->end) return false;
    int n = 0;
    while (t->p < t->end && !localIsSpace(*t->p)) {
        if (n < size - 1) buf[n++] = *t->p;
        t->p++;
    }
    buf[n] = 0;
    return true;
}

// The rest of the line the way a line read of 0x400 characters gets it: at most 0x3FF
// characters, the line break included when it fits. What is left of a longer line is read
// as further words.
static int localReadLine(localObjText* t, char* buf)
{
    int n = 0;
    while (t->p < t->end && n < FX_OBJ_PIECE - 1) {
        char c = *t->p++;
        buf[n++] = c;
        if (c == '\n') {
            t->line++;
            break;
        }
    }
    buf[n] = 0;
    return n;
}

static void localSkipLine(localObjText* t)
{
    char buf[FX_OBJ_PIECE];
    localReadLine(t, buf);
}

// "%d": white space, an optional sign and decimal digits; false (position at the first
// character that does not fit) without digits or when the number leaves the int range.
static bool localReadInt(localObjText* t, int* out)
{
    localSkipSpaces(t);
    const char* s = t->p;
    bool neg = false;
    if (s < t->end && (*s == '-' || *s == '+')) neg = *s++ == '-';
    if (s >= t->end || *s < '0' || *s > '9') return false;
    long long v = 0;
    while (s < t->end && *s >= '0' && *s <= '9') {
        v = v * 10 + (*s++ - '0');
        if (v > 2147483648LL) return false;
    }
    if (neg) v = -v;
    if (v > 2147483647LL || v < -2147483648LL) return false;
    *out = (int)v;
    t->p = s;
    return true;
}

static bool localReadChar(localObjText* t, char c)
{
    if (t->p < t->end && *t->p == c) {
        t->p++;
        return true;
    }
    return false;
}

// "%f" within the line: blanks, then a decimal or special float in the C locale. Values are
// not looked for on the next line, so that the filling pass sees the same lines as the
// counting pass, which skips the rest of a "v" line (a value missing from the line stays 0).
static bool localReadFloat(localObjText* t, float* out)
{
    localSkipBlanks(t);
    const char* s = t->p;
    bool neg = false;
    if (s < t->end && (*s == '-' || *s == '+')) {
        neg = *s == '-';
        s++;
        if (s < t->end && (*s == '-' || *s == '+')) return false;  // from_chars takes a second '-'
    }
    float v = 0.0f;
    std::from_chars_result r = std::from_chars(s, t->end, v, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument || r.ptr == s) return false;
    if (r.ec == std::errc::result_out_of_range) {  // what "%f" gives: infinity or zero
        char num[512];
        size_t n = (size_t)(r.ptr - s) < sizeof num - 1 ? (size_t)(r.ptr - s) : sizeof num - 1;
        std::memcpy(num, s, n);
        num[n] = 0;
        v = std::strtof(num, nullptr);
    }
    *out = neg ? -v : v;
    t->p = r.ptr;
    return true;
}

// ---- faces and polylines -------------------------------------------------------------------

enum localObjForm { localObjFormNone, localObjFormPN, localObjFormPTN, localObjFormPT, localObjFormP };

struct localObjCorner {
    int p, t, n;
};

static bool localReadCorner(localObjText* t, localObjForm form, localObjCorner* c)
{
    c->p = c->t = c->n = 0;
    switch (form) {
        case localObjFormPN:
            return localReadInt(t, &c->p) && localReadChar(t, '/') && localReadChar(t, '/') &&
                   localReadInt(t, &c->n);
        case localObjFormPTN:
            return localReadInt(t, &c->p) && localReadChar(t, '/') && localReadInt(t, &c->t) &&
                   localReadChar(t, '/') && localReadInt(t, &c->n);
        case localObjFormPT:
            return localReadInt(t, &c->p) && localReadChar(t, '/') && localReadInt(t, &c->t);
        case localObjFormP:
            return localReadInt(t, &c->p);
        default:
            return false;
    }
}

// How many fields of a form parse from the start of a word ("%d/%d/%d" and "%d/%d" style).
static localObjForm localFormOf(const char* word)
{
    if (std::strstr(word, "//")) return localObjFormPN;
    localObjText w = {word, word + std::strlen(word), 0};
    localObjCorner c;
    localObjText probe = w;
    if (localReadCorner(&probe, localObjFormPTN, &c)) return localObjFormPTN;
    probe = w;
    if (localReadCorner(&probe, localObjFormPT, &c)) return localObjFormPT;
    probe = w;
    if (localReadCorner(&probe, localObjFormP, &c)) return localObjFormP;
    return localObjFormNone;
}

// Reads the corners of a face or polyline into corners. The first corner word (on the
// keyword's line) decides the form; the following corners are read as numbers until one does
// not parse, which leaves the position at the next keyword.
static void localReadCorners(localObjText* t, std::vector<localObjCorner>* corners, localObjForm* formOut)
{
    corners->clear();
    *formOut = localObjFormNone;
    localSkipBlanks(t);
    if (t->p >= t->end || *t->p == '\n') return;
    char word[FX_OBJ_PIECE];
    localReadWord(t, word, FX_OBJ_PIECE);
    localObjForm form = localFormOf(word);
    localObjCorner c;
    localObjText w = {word, word + std::strlen(word), 0};
    if (form == localObjFormNone || !localReadCorner(&w, form, &c)) return;
    *formOut = form;
    corners->push_back(c);
    for (;;) {
        const char* before = t->p;
        int line = t->line;
        if (!localReadCorner(t, form, &c)) {
            // A corner cut short (or the next keyword) ends the list; white space skipped
            // before it stays consumed, as formatted input leaves it.
            if (t->p == before) t->line = line;
            break;
        }
        corners->push_back(c);
    }
}

// ---- the reader ----------------------------------------------------------------------------

FXObjModel::FXObjModel()
    : objPath(nullptr), mtllibName(nullptr), matlib(nullptr), recordBlock(nullptr), rejectedFaces(0)
{
    objPositions.itemSize = 12;
    objNormals.itemSize = 12;
    objTexCoords.itemSize = 8;
}

FXObjModel::~FXObjModel()
{
    Destroy();
}

void FXObjModel::Destroy()
{
    std::free(objPath);
    objPath = nullptr;
    std::free(mtllibName);
    mtllibName = nullptr;
    if (matlib) matlib->Release();
    matlib = nullptr;
    materialNames.DestroyBuf();
    materialMeshes.DestroyBuf();
    objPositions.DestroyBuf();
    objNormals.DestroyBuf();
    objTexCoords.DestroyBuf();
    triangles.DestroyBuf();
    std::free(recordBlock);
    recordBlock = nullptr;
    for (int i = 0; i < groups.count; i++) delete Group(i);
    groups.DestroyBuf();
    rejectedFaces = 0;
}

int localMaterialID(FXObjModel* obj, const char* name)
{
    if (!name || !*name) return -1;
    for (int i = 0; i < obj->materialNames.count; i++) {
        const char* it = obj->materialNames.items[i];
        if (it && *it && std::strcmp(it, name) == 0) return i;
    }
    obj->materialNames.Push(name);
    return obj->materialNames.count - 1;
}

MObjGroup* localFindGroup1(FXObjModel* obj, const char* name)
{
    if (obj->groups.count < 1) return nullptr;
    if (!name || !*name) return obj->Group(0);
    for (int i = 0; i < obj->groups.count; i++)
        if (obj->Group(i)->name.Compare(name)) return obj->Group(i);
    return nullptr;
}

MObjGroup* localFindGroup(FXObjModel* obj, const char* name)
{
    MObjGroup* g = localFindGroup1(obj, name);
    if (!g && obj->groups.count > 0) g = obj->Group(obj->groups.count - 1);
    return g;
}

// What both passes keep while they run: counts in the first, write positions in the second,
// the current group and material, and a name index for the groups.
struct localObjPass {
    FXObjModel* obj;
    bool filling;
    int positions, normals, texCoords, records;
    MObjGroup* group;
    int material;
    std::vector<localObjCorner> corners;
    bool groupsFull;
    // Group names, hashed: a file of many groups must not search the list for every "g".
    std::vector<int> groupSlots;  // group number + 1, 0 = empty
};

static unsigned localHashName(const char* s)
{
    unsigned h = 2166136261u;
    for (; *s; s++) h = (h ^ (unsigned char)*s) * 16777619u;
    return h;
}

// The group of a name through the hash index (the first group for an empty name); null
// when there is none.
static MObjGroup* localLookupGroup(localObjPass* ps, const char* name, unsigned* slotOut)
{
    FXObjModel* obj = ps->obj;
    if (!*name) return localFindGroup1(obj, name);
    size_t mask = ps->groupSlots.size() - 1;
    size_t i = localHashName(name) & mask;
    while (ps->groupSlots[i]) {
        MObjGroup* g = obj->Group(ps->groupSlots[i] - 1);
        if (g->name.Compare(name)) return g;
        i = (i + 1) & mask;
    }
    if (slotOut) *slotOut = (unsigned)i;
    return nullptr;
}

static void localIndexGroup(localObjPass* ps, int number, unsigned slot)
{
    ps->groupSlots[slot] = number + 1;
    if ((size_t)ps->obj->groups.count * 2 < ps->groupSlots.size()) return;
    std::vector<int> bigger(ps->groupSlots.size() * 2, 0);
    size_t mask = bigger.size() - 1;
    for (int g = 0; g < ps->obj->groups.count; g++) {
        MObjGroup* grp = ps->obj->Group(g);
        if (grp->name.IsEmpty()) continue;
        size_t i = localHashName(grp->name.str) & mask;
        while (bigger[i]) i = (i + 1) & mask;
        bigger[i] = g + 1;
    }
    ps->groupSlots.swap(bigger);
}

static MObjGroup* localNewGroup(FXObjModel* obj, const char* name)
{
    MObjGroup* g = new MObjGroup();
    g->name.Set(name);
    obj->groups.Push(g);
    if (obj->groups.count < 1 || obj->groups.Last() != g) {  // the list could not grow
        delete g;
        return nullptr;
    }
    return g;
}

// The rest of a "g" line without its line break and surrounding white space.
static void localGroupLine(localObjText* t, localObjPass* ps)
{
    char line[FX_OBJ_PIECE];
    localReadLine(t, line);
    FXStr name(line);
    name.TrimSpaces();
    unsigned slot = 0;
    MObjGroup* g = localLookupGroup(ps, name.str, &slot);
    if (!g && !ps->filling) {
        if (ps->obj->groups.count < FX_OBJ_MAX_GROUPS) {
            g = localNewGroup(ps->obj, name.str);
            if (g) localIndexGroup(ps, ps->obj->groups.count - 1, slot);
        } else if (!ps->groupsFull) {
            ps->groupsFull = true;
            err("localPrepareModel -> more than %d groups in %s; further names join the last\n",
                FX_OBJ_MAX_GROUPS, ps->obj->objPath);
        }
    }
    if (!g) g = localFindGroup(ps->obj, name.str);
    ps->group = g;
}

// OBJ numbers count from 1; negative ones count back from the last item read so far. The
// zero-based number, or -1 when it lies outside the table.
static int localResolve(int v, int soFar, int total)
{
    long long i = v > 0 ? (long long)v - 1 : (long long)soFar + v;
    if (v == 0 || i < 0 || i >= total) return -1;
    return (int)i;
}

static void localTraceReject(localObjPass* ps, const char* what, int line)
{
    FXObjModel* obj = ps->obj;
    obj->rejectedFaces++;
    if (obj->rejectedFaces <= FX_OBJ_TRACED_REJECTS)
        err("localLoadModel -> %s with a number outside the tables (line %d) in %s\n", what, line,
            obj->objPath);
}

// Resolves the corners' numbers in place; false when one of them is outside its table.
static bool localResolveCorners(localObjPass* ps, localObjForm form)
{
    FXObjModel* obj = ps->obj;
    const bool hasT = form == localObjFormPTN || form == localObjFormPT;
    const bool hasN = form == localObjFormPTN || form == localObjFormPN;
    for (localObjCorner& c : ps->corners) {
        c.p = localResolve(c.p, ps->positions, obj->objPositions.count);
        c.t = hasT ? localResolve(c.t, ps->texCoords, obj->objTexCoords.count) : -1;
        c.n = hasN ? localResolve(c.n, ps->normals, obj->objNormals.count) : -1;
        if (c.p < 0 || (hasT && c.t < 0) || (hasN && c.n < 0)) return false;
    }
    return true;
}

static void localStore(localObjPass* ps, int kind, const localObjCorner* a, const localObjCorner* b,
                       const localObjCorner* c)
{
    FXObjModel* obj = ps->obj;
    MObjGroup* g = ps->group;
    // Never beyond what was counted, and every record in its group's list.
    if (ps->records >= obj->triangles.count || !g || g->writeCursor >= g->triangleNumbers.count) return;
    MObjTriangle* r = obj->Triangle(ps->records);
    const localObjCorner* k[3] = {a, b, c};
    r->kind = kind;
    for (int i = 0; i < 3; i++) {
        r->pos[i] = k[i] ? k[i]->p : -1;
        r->tex[i] = k[i] ? k[i]->t : -1;
        r->norm[i] = k[i] ? k[i]->n : -1;
    }
    r->material = ps->material;
    int* slot = static_cast<int*>(g->triangleNumbers.GetItemPtr(g->writeCursor++));
    *slot = ps->records;
    ps->records++;
}

// A face (kind 0, fanned around its first corner) or a polyline (kind 1, one record per
// segment). The counting pass counts records per group; the filling pass stores them.
static void localPolygon(localObjText* t, localObjPass* ps, int kind)
{
    const int line = t->line;
    localObjForm form;
    localReadCorners(t, &ps->corners, &form);
    const int k = (int)ps->corners.size();
    const int n = kind == 0 ? k - 2 : k - 1;
    if (n <= 0) return;
    if (!ps->filling) {
        ps->records += n;
        if (ps->group) ps->group->triangleNumbers.count += n;
        return;
    }
    if (!localResolveCorners(ps, form)) {
        localTraceReject(ps, kind == 0 ? "face" : "polyline", line);
        return;
    }
    const localObjCorner* c = ps->corners.data();
    if (kind == 0) {
        // The first triangle is corners 1, 2, 3; each further corner keeps the first and the
        // last corner of the triangle before it.
        for (int i = 2; i < k; i++) localStore(ps, 0, &c[0], &c[i - 1], &c[i]);
    } else {
        for (int i = 1; i < k; i++) localStore(ps, 1, &c[i - 1], &c[i], nullptr);
    }
}

static void localReadFloats(localObjText* t, float* dst, int n)
{
    for (int i = 0; i < n; i++)
        if (!localReadFloat(t, &dst[i])) return;
}

static void* localNextItem(FXMemory* m, int* cursor)
{
    if (*cursor >= m->count) return nullptr;
    return m->GetItemPtr((*cursor)++);
}

// The first word of the rest of the line (a piece of 0x400) into buf; empty when there is none.
static void localFirstWordOfLine(localObjText* t, char* buf)
{
    char line[FX_OBJ_PIECE];
    localReadLine(t, line);
    localObjText l = {line, line + std::strlen(line), 0};
    if (!localReadWord(&l, buf, FX_OBJ_PIECE)) buf[0] = 0;
}

static bool localStarts(const char* s, const char* prefix)
{
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// One word and what it takes from the rest of its line, for either pass.
static void localWord(localObjText* t, localObjPass* ps, const char* word)
{
    FXObjModel* obj = ps->obj;
    const bool fill = ps->filling;
    char line[FX_OBJ_PIECE];
    switch (word[0]) {
        case 'v':
            if (word[1] == 0) {
                if (!fill) {
                    localSkipLine(t);
                    ps->positions++;
                } else if (float* v =
                               static_cast<float*>(localNextItem(&obj->objPositions, &ps->positions))) {
                    localReadFloats(t, v, 3);
                    v[2] = -v[2];
                }
            } else if (word[1] == 'n') {
                if (!fill) {
                    localSkipLine(t);
                    ps->normals++;
                } else if (float* v = static_cast<float*>(localNextItem(&obj->objNormals, &ps->normals))) {
                    localReadFloats(t, v, 3);
                    v[2] = -v[2];
                }
            } else if (word[1] == 't') {
                if (!fill) {
                    localSkipLine(t);
                    ps->texCoords++;
                } else if (float* v =
                               static_cast<float*>(localNextItem(&obj->objTexCoords, &ps->texCoords))) {
                    localReadFloats(t, v, 2);
                }
            } else if (!fill) {
                err("localPrepareModel -> unknown token(0): %s\n", word);
            }
            break;
        case 'f':
            localPolygon(t, ps, 0);
            break;
        case 'l':
            localPolygon(t, ps, 1);
            break;
        case 'g':
            localGroupLine(t, ps);
            break;
        case 'u':
            if (!localStarts(word, "usemtl")) {
                err("localPrepareModel -> unknown token(2): %s\n", word);
            } else if (!fill) {
                localSkipLine(t);
            } else {
                localFirstWordOfLine(t, line);
                ps->material = localMaterialID(obj, line);
            }
            break;
        case 'm':
            if (!localStarts(word, "mtllib")) {
                err("localPrepareModel -> unknown token(1): %s\n", word);
            } else if (!fill) {
                localSkipLine(t);
            } else {
                localFirstWordOfLine(t, line);
                std::free(obj->mtllibName);
                obj->mtllibName = line[0] ? strdup(line) : nullptr;
            }
            break;
        case '#':
            localSkipLine(t);
            break;
        default:
            localReadLine(t, line);
            if (!fill) err("localPrepareModel -> unknown token(3): %s%s\n", word, line);
            break;
    }
}

static void localRunPass(FXObjModel* obj, localObjPass* ps, const char* text, long long size)
{
    localObjText t = {text, text + size, 1};
    char word[FX_OBJ_PIECE];
    while (localReadWord(&t, word, FX_OBJ_PIECE)) localWord(&t, ps, word);
    (void)obj;
}

static void localPassStart(localObjPass* ps, FXObjModel* obj, bool filling)
{
    ps->obj = obj;
    ps->filling = filling;
    ps->positions = ps->normals = ps->texCoords = ps->records = 0;
    ps->group = obj->groups.count > 0 ? obj->Group(0) : nullptr;
    ps->material = 0;
    ps->groupsFull = false;
    if (ps->groupSlots.empty()) ps->groupSlots.assign(64, 0);
}

static bool localSize(FXMemory* m, int n)
{
    m->Realloc(n);
    if (m->capacity < n) return false;
    m->count = n;
    if (n > 0) std::memset(m->data, 0, (size_t)n * (size_t)m->itemSize);
    return true;
}

// Counting pass: the first group collects what comes before any "g"; at the end every table,
// the record list and each group's number list are sized to the counts.
static bool localPrepareModel(FXObjModel* obj, localObjPass* ps, const char* text, long long size)
{
    if (!localNewGroup(obj, "")) return false;
    localPassStart(ps, obj, false);
    localRunPass(obj, ps, text, size);
    int texCount = ps->texCoords > 0 ? ps->texCoords : ps->positions;
    if (!localSize(&obj->objPositions, ps->positions) || !localSize(&obj->objNormals, ps->normals) ||
        !localSize(&obj->objTexCoords, texCount))
        return false;
    if (ps->records > 0) {
        obj->recordBlock = static_cast<MObjTriangle*>(std::calloc((size_t)ps->records, sizeof(MObjTriangle)));
        obj->triangles.Realloc(ps->records);
        if (!obj->recordBlock || obj->triangles.capacity < ps->records) return false;
        for (int i = 0; i < ps->records; i++) obj->triangles.items[i] = &obj->recordBlock[i];
        obj->triangles.count = ps->records;
    }
    for (int i = 0; i < obj->groups.count; i++) {
        MObjGroup* g = obj->Group(i);
        if (!localSize(&g->triangleNumbers, g->triangleNumbers.count)) return false;
        g->writeCursor = 0;
    }
    return true;
}

// Filling pass. Faces rejected here leave their records unused: the record list is cut to
// what was stored, and each group's writeCursor tells how many of its numbers are valid.
static void localLoadModel(FXObjModel* obj, localObjPass* ps, const char* text, long long size)
{
    localPassStart(ps, obj, true);
    localRunPass(obj, ps, text, size);
    obj->triangles.count = ps->records;
    if (obj->rejectedFaces > FX_OBJ_TRACED_REJECTS)
        err("localLoadModel -> %d faces and polylines with numbers outside the tables in %s\n",
            obj->rejectedFaces, obj->objPath);
}

// The library path: a relative name is looked up beside the OBJ file.
static const char* localLibraryPath(const char* objPath, const char* name, char* buf, size_t size)
{
    if (!objPath || name[0] == '/') return name;
    const char* slash = std::strrchr(objPath, '/');
    if (!slash) return name;
    size_t dir = (size_t)(slash - objPath) + 1;
    if (dir + std::strlen(name) + 1 > size) return name;
    std::memcpy(buf, objPath, dir);
    std::strcpy(buf + dir, name);
    return buf;
}

bool FXObjModel::LoadText(const char* text, long long size, const char* path)
{
    Destroy();
    if (!text || size < 0) return false;
    objPath = strdup(path ? path : "");
    localObjPass ps;
    if (!localPrepareModel(this, &ps, text, size)) {
        err("FXObjModel::Load -> no memory for the tables of %s\n", objPath);
        Destroy();
        return false;
    }
    localLoadModel(this, &ps, text, size);
    if (mtllibName) {
        std::vector<char> buf(4096);
        const char* lib = localLibraryPath(objPath, mtllibName, buf.data(), buf.size());
        if (fxglobalEnv) {
            matlib = fxglobalEnv->LoadMatlib(lib);
        } else {  // no environment (a converter without device): a library of its own
            matlib = new FXMatlib();
            matlib->LoadFromMtl(lib);
        }
        // A missing library leaves an empty one: the model still imports, without materials.
        if (matlib && matlib->materials.count == 0)
            err("FXObjModel::Load -> material library %s not loaded\n", lib);
    }
    materialMeshes.Realloc(materialNames.count);
    for (int i = 0; i < materialNames.count && i < materialMeshes.capacity; i++) materialMeshes.Push(nullptr);
    return true;
}

bool FXObjModel::Load(const char* path)
{
    Destroy();
    FXMemory text;
    if (!fxReadFileLimited(path, FX_OBJ_MAX_FILE, "FXObjModel::Load", &text)) return false;
    return LoadText(static_cast<const char*>(text.data), text.count, path);
}
