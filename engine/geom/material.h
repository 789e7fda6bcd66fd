// Surface colours, shininess and an optional texture image uploaded through the environment.
#pragma once
#include <cstdio>

#include "base/strings.h"
#include "image/canvas.h"

class FXPackage;
class FXPackageData;

class FXMaterial {
public:
    FXStr name;
    bool owned;  // the library that loaded it deletes it
    float ambient[4];
    float diffuse[4];
    float specular[4];
    float emission[4];
    float shininess;
    float savedCols[16];  // ambient, diffuse, specular, emission (PreserveCols)
    bool hasTexture;
    unsigned int texId;  // device texture name; 0: none
    float texScaleU;     // imgWidth / width of the texture canvas
    float texScaleV;
    bool texOpaque;
    bool mipmap;
    FXCanvas* texCanvas;  // not owned
    FXCanvas canvas;      // own decoded image
    FXStr texName;        // file path, or package entry number in decimal
    bool texShared;       // texCanvas and texId belong to another material (ShareTexture)

    FXMaterial();
    ~FXMaterial();
    FXMaterial(const FXMaterial&) = delete;
    FXMaterial& operator=(const FXMaterial&) = delete;

    void SetDefDiffuse(float a);
    void SetDefault(float a);
    void SetBlack(float a);
    void SetDefSpecular(float a);
    void SetDefSpecular1(float a);
    void SetDefEmission(float a);
    void PrepareDarkDiffuse(float a);
    void ChangeDarkDiffuse(float v);
    void PreserveCols();
    void MultiCols(const float* f);
    bool IsSolid() const;

    bool LoadTexture(const char* file);
    bool LoadTextureCN(FXPackage* pkg, int id);
    bool LoadTextureC(FXPackage* pkg, const char* idText);
    bool SetTexture(FXCanvas* c);
    int GetWidth() const;
    int GetHeight() const;
    float GetWidthF() const;
    float GetHeightF() const;

    // Takes over another material's texture outcome (its canvas, device texture and scales, or
    // its lack of a texture) without decoding again. The other material must outlive this one.
    void ShareTexture(const FXMaterial* from);

    bool LoadC(FXPackage* pkg, FXPackageData* rec);
    bool Load(FILE* f);
    // The record's fields without loading the texture it names (LoadC and Load are these,
    // then the texture).
    void ReadFieldsC(FXPackageData* rec);
    bool ReadFields(FILE* f);
    void Save(FILE* f) const;
    void Destroy();
    // Frees the decoded picture of a texture that is on the device (the texture stays, and so
    // do its scales); GetWidth and the like answer 0 afterwards. Nothing without a texture.
    void ReleasePicture();
};
