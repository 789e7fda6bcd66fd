// Material colour presets, texture loading and upload, and the material record.
#include "geom/material.h"

#include <cstring>

#include "package/package.h"
#include "render/env.h"

static void localSet4(float* d, float a, float b, float c, float e)
{
    d[0] = a;
    d[1] = b;
    d[2] = c;
    d[3] = e;
}

static void localZero4(float* d)
{
    localSet4(d, 0.0f, 0.0f, 0.0f, 0.0f);
}

FXMaterial::FXMaterial()
    : owned(false),
      shininess(0.0f),
      hasTexture(false),
      texId(0),
      texScaleU(0.0f),  // no texture: meshes leave their coordinates alone
      texScaleV(0.0f),
      texOpaque(true),
      mipmap(true),
      texCanvas(nullptr),
      texShared(false)
{
    memset(savedCols, 0, sizeof(savedCols));
    SetDefDiffuse(1.0f);
}

FXMaterial::~FXMaterial()
{
    Destroy();
}

void FXMaterial::SetDefDiffuse(float a)
{
    localSet4(ambient, 0.2f, 0.2f, 0.2f, 0.0f);
    localSet4(diffuse, 1.0f, 1.0f, 1.0f, a);
    localZero4(specular);
    localZero4(emission);
}

void FXMaterial::SetDefault(float a)
{
    SetDefDiffuse(a);
}

void FXMaterial::SetBlack(float a)
{
    localZero4(ambient);
    localSet4(diffuse, 0.0f, 0.0f, 0.0f, a);
    localZero4(specular);
    localZero4(emission);
}

void FXMaterial::SetDefSpecular(float a)
{
    localZero4(ambient);
    localSet4(diffuse, 0.2f, 0.2f, 0.2f, a);
    localSet4(specular, 1.0f, 1.0f, 1.0f, a);
    localZero4(emission);
    shininess = 128.0f;
}

void FXMaterial::SetDefSpecular1(float a)
{
    localSet4(ambient, 0.2f, 0.2f, 0.2f, a);
    localSet4(diffuse, 1.0f, 1.0f, 1.0f, a);
    localSet4(specular, 1.0f, 1.0f, 1.0f, a);
    localZero4(emission);
}

void FXMaterial::SetDefEmission(float a)
{
    localZero4(ambient);
    localSet4(diffuse, 0.0f, 0.0f, 0.0f, a);
    localZero4(specular);
    localSet4(emission, 1.0f, 1.0f, 1.0f, a);
}

void FXMaterial::PrepareDarkDiffuse(float a)
{
    localSet4(ambient, 0.0f, 0.0f, 0.0f, a);
    localSet4(diffuse, 1.0f, 1.0f, 1.0f, a);
    localZero4(specular);
    localZero4(emission);
}

void FXMaterial::ChangeDarkDiffuse(float v)
{
    diffuse[0] = v;
    diffuse[1] = v;
    diffuse[2] = v;
}

void FXMaterial::PreserveCols()
{
    memcpy(savedCols + 0, ambient, sizeof(ambient));
    memcpy(savedCols + 4, diffuse, sizeof(diffuse));
    memcpy(savedCols + 8, specular, sizeof(specular));
    memcpy(savedCols + 12, emission, sizeof(emission));
}

void FXMaterial::MultiCols(const float* f)
{
    if (!f) return;
    float* cols[4] = {ambient, diffuse, specular, emission};
    for (int c = 0; c < 4; c++)
        for (int k = 0; k < 4; k++) cols[c][k] = savedCols[c * 4 + k] * f[k];
}

bool FXMaterial::IsSolid() const
{
    if (hasTexture && !texOpaque) return false;
    return diffuse[3] == 1.0f;
}

// Releases the device texture (when there is a device to ask) and clears the flag.
// A shared texture is only forgotten: its owner releases it.
static void localDropTexture(FXMaterial* m)
{
    if (m->texId != 0 && fxglobalEnv && !m->texShared) fxglobalEnv->UnprepareTexture(m);
    m->texId = 0;
    m->hasTexture = false;
    m->texShared = false;
}

void FXMaterial::ShareTexture(const FXMaterial* from)
{
    localDropTexture(this);
    texCanvas = nullptr;
    if (!from || from == this) return;
    texCanvas = from->texCanvas;
    texId = from->texId;
    hasTexture = from->hasTexture;
    texScaleU = from->texScaleU;
    texScaleV = from->texScaleV;
    texOpaque = from->texOpaque;
    texShared = true;
}

bool FXMaterial::LoadTexture(const char* file)
{
    texCanvas = nullptr;
    canvas.pow2 = false;  // stored at its own size; the device pads it if the driver needs that
    if (!canvas.CreateFromPict(file)) {
        localDropTexture(this);
        return false;
    }
    return SetTexture(&canvas);
}

bool FXMaterial::LoadTextureCN(FXPackage* pkg, int id)
{
    texCanvas = nullptr;
    canvas.pow2 = false;  // stored at its own size; the device pads it if the driver needs that
    if (!canvas.CreateFromPictCN(pkg, id)) {
        localDropTexture(this);
        return false;
    }
    return SetTexture(&canvas);
}

bool FXMaterial::LoadTextureC(FXPackage* pkg, const char* idText)
{
    texCanvas = nullptr;
    canvas.pow2 = false;  // stored at its own size; the device pads it if the driver needs that
    if (!canvas.CreateFromPictC(pkg, idText)) {
        localDropTexture(this);
        return false;
    }
    return SetTexture(&canvas);
}

// A canvas without pixels is refused (its scales would divide by zero and the device would
// upload nothing). Without an environment nothing can be uploaded: the canvas and its scales
// are recorded, hasTexture stays false and the result is false.
bool FXMaterial::SetTexture(FXCanvas* c)
{
    if (texShared) {  // a texture of its own from now on; the owner keeps the shared one
        texId = 0;
        texShared = false;
    }
    if (!c || !c->data || c->width <= 0 || c->height <= 0) {
        localDropTexture(this);
        return false;
    }
    texScaleU = (float)c->imgWidth / (float)c->width;
    texScaleV = (float)c->imgHeight / (float)c->height;
    texOpaque = c->opaque;
    hasTexture = true;
    texCanvas = c;
    if (!fxglobalEnv || !fxglobalEnv->PrepareTexture(this)) {
        localDropTexture(this);
        return false;
    }
    return true;
}

int FXMaterial::GetWidth() const
{
    return texCanvas ? texCanvas->GetWidth() : 0;
}
int FXMaterial::GetHeight() const
{
    return texCanvas ? texCanvas->GetHeight() : 0;
}
float FXMaterial::GetWidthF() const
{
    return texCanvas ? texCanvas->GetWidthF() : 0.0f;
}
float FXMaterial::GetHeightF() const
{
    return texCanvas ? texCanvas->GetHeightF() : 0.0f;
}

bool FXMaterial::LoadC(FXPackage* pkg, FXPackageData* rec)
{
    SetDefSpecular(1.0f);
    if (!rec) return false;
    ReadFieldsC(rec);
    if (texName.IsEmpty()) return true;
    return LoadTextureC(pkg, texName);
}

void FXMaterial::ReadFieldsC(FXPackageData* rec)
{
    SetDefSpecular(1.0f);
    if (!rec) return;
    rec->ReadString(&name);
    rec->ReadString(&texName);
    // Reading stops at the first field the record can't hold whole, so that the bytes of a
    // cut field are never taken for the next one.
    float* cols[4] = {ambient, diffuse, specular, emission};
    int c = 0;
    while (c < 4 && rec->ReadCopyBlc(cols[c], 16)) c++;
    if (c == 4 && rec->remaining >= 4) shininess = rec->ReadFloat();
    owned = true;
}

// Reads n bytes into dst only when all n are there.
static bool localRead(FILE* f, void* dst, size_t n)
{
    unsigned char tmp[16];
    if (n > sizeof(tmp) || fread(tmp, 1, n, f) != n) return false;
    memcpy(dst, tmp, n);
    return true;
}

// False when the record is cut short (the fields not reached keep the preset values) or
// when the texture named in it could not be loaded.
bool FXMaterial::Load(FILE* f)
{
    if (!ReadFields(f)) return false;
    if (texName.IsEmpty()) return true;
    return LoadTexture(texName);
}

bool FXMaterial::ReadFields(FILE* f)
{
    SetDefSpecular(1.0f);
    if (!f) return false;
    owned = true;
    return name.Load(f) && texName.Load(f) && localRead(f, ambient, 16) && localRead(f, diffuse, 16) &&
           localRead(f, specular, 16) && localRead(f, emission, 16) && localRead(f, &shininess, 4);
}

void FXMaterial::Save(FILE* f) const
{
    if (!f) return;
    name.Save(f);
    texName.Save(f);
    fwrite(ambient, 4, 4, f);
    fwrite(diffuse, 4, 4, f);
    fwrite(specular, 4, 4, f);
    fwrite(emission, 4, 4, f);
    fwrite(&shininess, 4, 1, f);
}

void FXMaterial::ReleasePicture()
{
    if (!hasTexture || texId == 0) return;
    if (texCanvas == &canvas) canvas.Destroy();
    texCanvas = nullptr;
}

void FXMaterial::Destroy()
{
    localDropTexture(this);
    canvas.Destroy();
    texCanvas = nullptr;
}
