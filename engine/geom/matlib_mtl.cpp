// The Wavefront MTL reader.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "base/arrays.h"
#include "base/fileio.h"
#include "base/paths.h"
#include "base/trace.h"
#include "geom/material.h"
#include "geom/matlib.h"

#define FX_MTL_BUF 1024

// The file's bytes (a zero byte behind the last one) and the read position.
struct localMtlText {
    const char* p;
    const char* end;
};

static int localGetc(localMtlText* t)
{
    return t->p < t->end ? static_cast<unsigned char>(*t->p++) : EOF;
}

// Reads the next white-space separated word into buf (at most size - 1 characters). A longer
// word is cut there and the rest of it is dropped. The delimiter stays unread, so the rest of
// the word's line can be read after it. False at the end of the file.
static bool localReadWord(localMtlText* t, char* buf, int size)
{
    while (t->p < t->end && isspace(static_cast<unsigned char>(*t->p))) t->p++;
    if (t->p >= t->end) return false;
    int n = 0;
    while (t->p < t->end && !isspace(static_cast<unsigned char>(*t->p))) {
        if (n < size - 1) buf[n++] = *t->p;
        t->p++;
    }
    buf[n] = 0;
    return true;
}

// Reads the rest of the current line with its line feed, at most size - 1 characters (a zero
// byte in the file ends the text early); what is left of a longer line is read as further words.
static void localReadLine(localMtlText* t, char* buf, int size)
{
    int n = 0;
    while (n < size - 1) {
        int c = localGetc(t);
        if (c == EOF) break;
        buf[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buf[n] = 0;
}

// Up to n numbers separated by white space (lines included), as "%f %f %f" would read them:
// reading stops at the first text that is no number. Gives how many were read.
static int localReadFloats(localMtlText* t, float* out, int n)
{
    for (int i = 0; i < n; i++) {
        while (t->p < t->end && isspace(static_cast<unsigned char>(*t->p))) t->p++;
        if (t->p >= t->end) return i;
        char* after = nullptr;
        float v = strtof(t->p, &after);  // stops at the zero byte behind the text at the latest
        if (!after || after == t->p || after > t->end) return i;
        out[i] = v;
        t->p = after;
    }
    return n;
}

static bool localStarts(const char* s, const char* prefix)
{
    return strncmp(s, prefix, strlen(prefix)) == 0;
}

// The texture file a map line names: as written when that exists, otherwise (for a relative
// name) beside the library, with "\\" read as a separator as exporters on other systems write
// it. The name as written when neither exists, so that the refusal names it.
static const char* localTexturePath(const char* libPath, const char* tex, FXStr* buf)
{
    if (fxPathExists(tex) || !*tex || tex[0] == '/') return tex;
    const char* slash = strrchr(libPath, '/');
    buf->Clear();
    if (slash)
        for (const char* c = libPath; c <= slash; c++) buf->AppendChar(*c);
    buf->Append(tex);
    buf->ExchangeChars('\\', '/');
    return fxPathExists(buf->str) ? buf->str : tex;
}

static FXMaterial* localNewMaterial()
{
    FXMaterial* m = new FXMaterial();
    m->owned = true;
    m->SetDefSpecular(1.0f);
    return m;
}

static int localCountMaterials(localMtlText* t, const char* path, char* word, char* line)
{
    int count = 1;
    while (localReadWord(t, word, FX_MTL_BUF)) {
        if (localStarts(word, "newmtl"))
            count++;
        else if (word[0] == 'n')
            err("FXMatlib::LoadFromMtl -> unknown token(0): %s  in lib:%s\n", word, path);
        localReadLine(t, line, FX_MTL_BUF);
    }
    return count;
}

// Only a regular file of at most FX_TEXT_FILE_LIMIT bytes is read, to its real end; anything
// else (a directory, a FIFO, a device) makes the load fail with an err line.
bool FXMatlib::LoadFromMtl(const char* path)
{
    Destroy();
    FXMemory text;
    if (!fxReadFileLimited(path, FX_TEXT_FILE_LIMIT, "library", &text)) return false;
    name.Set(path);
    const char* start = static_cast<const char*>(text.data);
    localMtlText t = {start, start + text.count};

    char word[FX_MTL_BUF];
    char line[FX_MTL_BUF];
    int count = localCountMaterials(&t, path, word, line);
    materials.Realloc(count);
    for (int i = 0; i < count; i++) materials.Push(localNewMaterial());

    t.p = start;
    int cur = 0;
    FXMatlibTextures textures;
    FXMaterial* m = static_cast<FXMaterial*>(materials.items[0]);
    while (localReadWord(&t, word, FX_MTL_BUF)) {
        switch (word[0]) {
            case '#':
                localReadLine(&t, line, FX_MTL_BUF);
                break;
            case 'K':
                if (word[1] == 'a')
                    localReadFloats(&t, m->ambient, 3);
                else if (word[1] == 'd')
                    localReadFloats(&t, m->diffuse, 3);
                else if (word[1] == 's')
                    localReadFloats(&t, m->specular, 3);
                else
                    localReadLine(&t, line, FX_MTL_BUF);
                break;
            case 'N':
                if (word[1] == 's') {
                    // 0..100 becomes 0..128; without a number the preset stays (scaling it
                    // again would leave OpenGL's range).
                    float ns;
                    if (localReadFloats(&t, &ns, 1) == 1) m->shininess = ns * 1.28f;
                } else if (word[1] == 'i') {
                    localReadLine(&t, line, FX_MTL_BUF);
                }
                break;
            case 'd':
                localReadFloats(&t, &m->diffuse[3], 1);
                break;
            case 'i':
                localReadLine(&t, line, FX_MTL_BUF);
                break;
            case 'm':
                localReadLine(&t, line, FX_MTL_BUF);
                if (localStarts(word, "map_Kd")) {
                    FXStr tex(line);
                    tex.TrimSpaces();
                    m->texName = tex;
                    FXStr found;  // one decode per picture the library names
                    textures.Load(m, nullptr, localTexturePath(path, tex, &found));
                }
                break;
            case 'n':
                localReadLine(&t, line, FX_MTL_BUF);
                if (localStarts(word, "newmtl")) {
                    // A newmtl that the counting pass did not see (it followed an unknown N word
                    // on the same line) gets a material of its own, appended behind the others.
                    if (cur + 1 >= materials.count) {
                        err("FXMatlib::LoadFromMtl -> extra material after %d in lib:%s\n", cur, path);
                        fxMatlibAppend(this, localNewMaterial());
                    }
                    cur++;
                    m = static_cast<FXMaterial*>(materials.items[cur]);
                    m->name.Set(line);
                    m->name.TrimSpaces();
                }
                break;
            default:
                localReadLine(&t, line, FX_MTL_BUF);
                break;
        }
    }
    return true;
}
