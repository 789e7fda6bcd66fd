// The desk: a textured grid of quads over the square -1..1, the building block of every flat
// thing on screen; it owns its mesh and regenerates positions, colours and texture coordinates.
#pragma once
#include "geom/mesh.h"
#include "render/env.h"

class FXMaterial;

// Largest grid a desk builds: each side at most this many quads.
#define FX_DESK_MAX_SIDE 65536

class FXDesk : public PRender {
public:
    int columns;  // quads across; 0 until created
    int rows;     // quads down
    // After SortClearCells: the indices of the cells that can show come first, this many of
    // them (the mesh's indexCount stays the whole grid's); -1 before, or after Create.
    int shownIndexCount;
    FXMesh mesh;

    FXDesk();
    ~FXDesk() override;
    FXDesk(const FXDesk&) = delete;
    FXDesk& operator=(const FXDesk&) = delete;

    // Rebuilds the grid unless the size is the current one. Sizes below 1 or above
    // FX_DESK_MAX_SIDE (or a grid the mesh refuses) leave the desk empty and give false.
    bool Create(int columns, int rows);
    void SetMaterial(FXMaterial* m);
    void SetMaterial1(FXMaterial* m);
    // Moves the grid cells that sample only clear texels of the picture uploaded for the mesh's
    // material (alpha at most 1 of 255) to the end of the index list and sets shownIndexCount.
    // picture: that material's pixels (R, G, B, A bytes), scaleU/scaleV its texture scales.
    void SortClearCells(const FXPixmap* picture, float scaleU, float scaleV);

    void OnRender(PEnv* env, double time) override;
    virtual void Destroy();
    virtual void UpdatePos(bool setPos, bool setNormal);
    virtual void UpdatePosSkew(bool setPos, bool setNormal, float sx, float sy);
    virtual void UpdatePosSkew1(bool setPos, bool setNormal, float sx, float sy);
    virtual void UpdatePosPerspective(float p);
    virtual void UpdateCol();
    virtual void UpdateColCol(float* rgba);
    virtual void UpdateCol_LT_RB(float* lt, float* rb);
    virtual void UpdateTex();
    virtual void UpdateTex1();
    virtual void UpdateTexRc(float left, float top, float right, float bottom);

    // Corners of a one-quad desk: 1 top-left, 2 top-right, 3 bottom-right, 4 bottom-left.
    void SetVertexPos(int corner, float x, float y);
    // A pixel position on a width x height screen, y downward; nothing for a size below 1.
    void SetVertexPos1(int corner, int px, int py, int width, int height);
    void SetTexelPos(int corner, float s, float t);
    void SetTexelPos1(int corner, int px, int py, int width, int height);

private:
    tagFXVertex* Corner(int corner);
    void GetExtents(float* eu, float* ev) const;
    template <class F>
    void ForEachVertex(F f);
};
