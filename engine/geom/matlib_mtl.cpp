// The Wavefront MTL reader.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/paths.h"
#include "base/trace.h"
#include "geom/material.h"
#include "geom/matlib.h"

#define FX_MTL_BUF 1024

// Reads the next white-space separated word into buf (at most size - 1 characters). A longer
// word is cut there and the rest of it is dropped. The delimiter stays in the stream, so the
// rest of the word's line can be read after it. False at the end of the file.
static bool localReadWord(FILE* f, char* buf, int size)
{
    int c;
    do {
        c = fgetc(f);
    } while (c != EOF && isspace(c));
    if (c == EOF) return false;
    int n = 0;
    while (c != EOF && !isspace(c)) {
        if (n < size - 1) buf[n++] = (char)c;
        c = fgetc(f);
    }
    buf[n] = 0;
    if (c != EOF) ungetc(c, f);
    return true;
}

// Reads the rest of the current line, at most size - 1 characters; what is left of a longer
// line is read as further words.
static void localReadLine(FILE* f, char* buf, int size)
{
    if (!fgets(buf, size, f)) buf[0] = 0;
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

static int localCountMaterials(FILE* f, const char* path, char* word, char* line)
{
    int count = 1;
    while (localReadWord(f, word, FX_MTL_BUF)) {
        if (localStarts(word, "newmtl"))
            count++;
        else if (word[0] == 'n')
            err("FXMatlib::LoadFromMtl -> unknown token(0): %s  in lib:%s\n", word, path);
        localReadLine(f, line, FX_MTL_BUF);
    }
    return count;
}

bool FXMatlib::LoadFromMtl(const char* path)
{
    Destroy();
    FILE* f = path ? fopen(path, "r") : nullptr;
    if (!f) return false;
    name.Set(path);

    char word[FX_MTL_BUF];
    char line[FX_MTL_BUF];
    int count = localCountMaterials(f, path, word, line);
    for (int i = 0; i < count; i++) materials.Push(localNewMaterial());

    rewind(f);
    int cur = 0;
    FXMaterial* m = static_cast<FXMaterial*>(materials.items[0]);
    while (localReadWord(f, word, FX_MTL_BUF)) {
        switch (word[0]) {
            case '#':
                localReadLine(f, line, FX_MTL_BUF);
                break;
            case 'K':
                if (word[1] == 'a')
                    fscanf(f, "%f %f %f", &m->ambient[0], &m->ambient[1], &m->ambient[2]);
                else if (word[1] == 'd')
                    fscanf(f, "%f %f %f", &m->diffuse[0], &m->diffuse[1], &m->diffuse[2]);
                else if (word[1] == 's')
                    fscanf(f, "%f %f %f", &m->specular[0], &m->specular[1], &m->specular[2]);
                else
                    localReadLine(f, line, FX_MTL_BUF);
                break;
            case 'N':
                if (word[1] == 's') {
                    // 0..100 becomes 0..128; without a number the preset stays (scaling it
                    // again would leave OpenGL's range).
                    if (fscanf(f, "%f", &m->shininess) == 1) m->shininess *= 1.28f;
                } else if (word[1] == 'i') {
                    localReadLine(f, line, FX_MTL_BUF);
                }
                break;
            case 'd':
                fscanf(f, "%f", &m->diffuse[3]);
                break;
            case 'i':
                localReadLine(f, line, FX_MTL_BUF);
                break;
            case 'm':
                localReadLine(f, line, FX_MTL_BUF);
                if (localStarts(word, "map_Kd")) {
                    FXStr tex(line);
                    tex.TrimSpaces();
                    FXStr found;
                    m->LoadTexture(localTexturePath(path, tex, &found));
                    m->texName = tex;
                }
                break;
            case 'n':
                localReadLine(f, line, FX_MTL_BUF);
                if (localStarts(word, "newmtl")) {
                    // A newmtl that the counting pass did not see (it followed an unknown N word
                    // on the same line) gets a material of its own, appended behind the others.
                    if (cur + 1 >= materials.count) {
                        err("FXMatlib::LoadFromMtl -> extra material after %d in lib:%s\n", cur, path);
                        materials.Push(localNewMaterial());
                    }
                    cur++;
                    m = static_cast<FXMaterial*>(materials.items[cur]);
                    m->name.Set(line);
                    m->name.TrimSpaces();
                }
                break;
            default:
                localReadLine(f, line, FX_MTL_BUF);
                break;
        }
    }
    fclose(f);
    return true;
}
