// Model geometry for the artwork: triangle meshes with normals and texture coordinates, made
// by code (spheres for the sun, the medallion, the desktop's shards), and their MTL libraries.
#pragma once
#include <string>
#include <vector>

struct FXArtVertex {
    float pos[3];
    float norm[3];
    float uv[2];
};

// One part of a model drawn with one material.
struct FXArtPart {
    std::string material;
    std::vector<FXArtVertex> vertices;
    std::vector<int> indices;  // triangles

    int Add(const FXArtVertex& v)
    {
        vertices.push_back(v);
        return (int)vertices.size() - 1;
    }
    void Tri(int a, int b, int c)
    {
        indices.push_back(a);
        indices.push_back(b);
        indices.push_back(c);
    }
};

// A material of an MTL library: diffuse, ambient and specular colours, shininess and an
// optional texture file (a name beside the library).
struct FXArtMaterial {
    std::string name;
    float ambient[3];
    float diffuse[3];
    float specular[3];
    float shininess;
    float alpha;
    std::string texture;
};

struct FXArtModel {
    std::vector<FXArtPart> parts;
    std::vector<FXArtMaterial> materials;
};

// A sphere of the given radius, its texture laid in longitude (u, 0..1 around +y) and
// latitude (v, 0 at the north pole); normals point outwards.
void fxArtSphere(FXArtPart* part, float radius, int segments, int rings);
// The medallion: a disc of radius 1 facing -z (the viewer), a bevelled rim, the emblem in
// relief on both faces and a rounded edge band between them.
void fxArtMedallion(FXArtModel* model, const char* faceTexture);

// The reassembly: frame f of the shards of the desktop flying in from beyond the screen's
// edges and locking into one flat grid over -1..1 (z = 0) in the last frame. Every frame has
// the same vertices in the same order (four per shard); normals face +z when a shard lies
// flat, texture coordinates are the front projection of the last frame.
void fxArtShards(FXArtPart* part, int frame, int frames, int columns, int rows);

// Writes the model's materials as an MTL library (texture files named as given).
bool fxArtWriteMtl(const FXArtModel& model, const std::string& mtlPath);
