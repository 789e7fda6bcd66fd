// The fire desk: the captured desktop laid on a polar grid of ten rings whose inner rings grow
// outward at speeds that vary around the circle, burning a hole with a charred, glowing rim.
#pragma once
#include "base/arrays.h"
#include "elements/desk.h"

class PEnv;

#define FX_FIRE_RINGS 10  // vertex rows of the grid; ring 9 is fixed
#define FX_FIRE_MOVING 9  // rings 0..8 move
#define FX_FIRE_MAX_DIVISIONS 65536
#define FX_FIRE_GLOW_RINGS 8  // rings 0..7 carry the embers' light

class FXFireDesk {
public:
    bool done;  // every vertex of rings 0..8 lies outside the screen square
    int divisions;
    float outerRadius;
    float ringGap;  // g, the unit of the ring spacings
    float minSpeed;
    double timeScale;
    double lastTime;
    double lastSpeedTime;
    double burnStart;
    bool firstFrame;
    bool speedsPending;
    bool prepared;        // Prepare ran for preparedTime and OnRender has not drawn it yet
    double preparedTime;
    FXFloatArray directions;  // 2n: sin, cos of each direction
    FXFloatArray speeds;      // 9n: ring j, direction i at j * n + i
    FXFloatArray radii;       // 9n
    FXDesk desk;              // n columns x 9 rows
    // The embers: rings 0..7 again, drawn over the rim with blending that adds light, so that
    // the rim glows over any desktop (the rings' own colours only darken it). Its colours
    // follow the rings; its material (a grain picture, set by the owner) gives the glow its
    // texture. Without a material it is not drawn.
    FXDesk glow;              // n columns x 7 rows

    FXFireDesk();
    virtual ~FXFireDesk();
    FXFireDesk(const FXFireDesk&) = delete;
    FXFireDesk& operator=(const FXFireDesk&) = delete;

    // Fewer than 2 or more than FX_FIRE_MAX_DIVISIONS directions build no grid (false); such
    // an empty fire desk draws nothing and reports done at its first frame.
    bool Create(int n);
    void ReCreate();
    void Destroy();
    virtual void OnRender(PEnv* env, double time);
    void UpdatePositions(double time);
    // Moves the rings for the frame at time ahead of drawing it, so that HoleBounds can be
    // asked before the layers under the desk are drawn; OnRender at the same time then draws
    // without moving them again. The random sequence is the one OnRender alone would draw.
    void Prepare(double time);
    // The box (x0, y0, x1, y1, in the desk's -1..1 coordinates) holding every place where the
    // desk is not opaque: inside ring 0 and the band from ring 0 (transparent) to ring 1; from
    // ring 1 outward every vertex has alpha 1 and the desk covers what lies under it. False
    // when there is no grid (then nothing is covered).
    bool HoleBounds(float* box) const;
    // The box (as HoleBounds) holding every place where the desk does not show its picture
    // untinted: rings 0..8 and the embers over rings 0..7. Outside it only the band from ring 8
    // to the fixed ring 9 lies, white and opaque (the picture as it is). False when there is
    // no grid or a vertex of rings 8 and 9 is not opaque white.
    bool TintedBounds(float* box) const;
    void UpdateSpeeds1();
    void UpdateSpeeds2();
    void UpdateSpeeds3();
    void UpdateGlow();  // the embers' positions, grain coordinates and colours from the rings

private:
    int Directions() const;  // n when the buffers hold a whole grid, else 0
    void ResetRings();
    void AddBump(int ring, float widthScale, float height, bool replace);
};
