// The fire desk: ring geometry and colours, growth with the spacing table, the glow, and the
// speed bumps rebuilt twice a second.
#include "elements/firedesk.h"

#include <algorithm>
#include <cmath>

#include "base/other.h"
#include "base/trace.h"
#include "elements/elements_internal.h"
#include "geom/material.h"

// Least and most spacing between ring j and ring j + 1, in units of the ring gap.
static const float localSpacing[FX_FIRE_MOVING - 1][2] = {
    {1.0f, 2.0f},   {1.0f, 2.0f},   {0.01f, 0.01f}, {0.01f, 0.01f},
    {0.99f, 0.99f}, {0.01f, 0.01f}, {3.0f, 6.0f},   {3.0f, 6.0f},
};

// Rings 5 and 6 take this colour whole and ring 7 lies halfway from it to white, so the scorch
// fades out into the untinted picture at ring 8.
static const float localAsh[4] = {128.0f / 255.0f, 99.0f / 255.0f, 68.0f / 255.0f, 1.0f};

FXFireDesk::FXFireDesk()
    : done(false),
      divisions(4),
      outerRadius(2.0f),
      ringGap(0.01f),
      minSpeed(0.7f),
      timeScale(90.0),
      lastTime(0.0),
      lastSpeedTime(0.0),
      burnStart(0.0),
      firstFrame(true),
      speedsPending(true),
      prepared(false),
      preparedTime(0.0)
{
}

FXFireDesk::~FXFireDesk()
{
    Destroy();
}

void FXFireDesk::Destroy()
{
    directions.DestroyBuf();
    speeds.DestroyBuf();
    radii.DestroyBuf();
    desk.Destroy();
    glow.Destroy();
}

// Loops over the grid take their bound from here rather than from divisions, which keeps the
// requested number even when Create refused it or ran out of memory. Since all buffers must agree
// on n, a missing or half-built grid gives 0 and those loops run no turns.
int FXFireDesk::Directions() const
{
    const int n = divisions;
    if (n < 2 || n > FX_FIRE_MAX_DIVISIONS) return 0;
    if (directions.count != 2 * n || speeds.count != FX_FIRE_MOVING * n || radii.count != FX_FIRE_MOVING * n)
        return 0;
    if (desk.columns != n || desk.rows != FX_FIRE_RINGS - 1) return 0;
    if (!desk.mesh.vertices || desk.mesh.vertexCount < FX_FIRE_RINGS * (n + 1)) return 0;
    return n;
}

// Realloc's outcome is read from the capacity. The count is set by hand because the items are then
// written by index, and Directions compares these counts.
static bool localSize(FXFloatArray& a, int n)
{
    a.Realloc(n);
    if (a.capacity < n) return false;
    a.count = n;
    return true;
}

bool FXFireDesk::Create(int n)
{
    Destroy();
    done = false;
    firstFrame = true;
    speedsPending = true;
    divisions = n;
    if (n < 2 || n > FX_FIRE_MAX_DIVISIONS) {
        err("FXFireDesk::Create -> %d divisions: no grid (2 to %d)\n", n, FX_FIRE_MAX_DIVISIONS);
        return false;
    }
    // The chain stops at the first buffer that can't be had; Destroy below then releases those
    // already made.
    bool ok = localSize(directions, 2 * n) && localSize(speeds, FX_FIRE_MOVING * n) &&
              localSize(radii, FX_FIRE_MOVING * n) && desk.Create(n, FX_FIRE_RINGS - 1);
    if (!ok) {
        err("FXFireDesk::Create -> no memory for %d divisions\n", n);
        Destroy();
        return false;
    }
    // Dividing by n - 1 puts the last direction almost on the first: n = 5 gives 0, 1.571, 3.142,
    // 4.712 and 6.283. The sliver left, as 6.283 is just short of a full turn, is closed by the
    // extra column n. The lower limit of 2 on n keeps the divisor above zero.
    const float step = 6.283f / (float)(n - 1);
    for (int i = 0; i < n; i++) {
        directions.items[2 * i] = sinf((float)i * step);
        directions.items[2 * i + 1] = cosf((float)i * step);
    }
    desk.mesh.colourMode = 1;
    // Put back after glow.Create, so that building the grid can't change which material the embers
    // use.
    FXMaterial* glowMaterial = glow.mesh.material;
    if (!glow.Create(n, FX_FIRE_GLOW_RINGS - 1)) {
        err("FXFireDesk::Create -> no memory for the embers of %d divisions\n", n);
        Destroy();
        return false;
    }
    glow.mesh.material = glowMaterial;
    glow.mesh.colourMode = 1;

    float colours[FX_FIRE_RINGS][4] = {
        {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1},
        {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 1},
    };
    // Channel by channel, ring 7 is the midpoint of ash and white: red 0.502 becomes 0.751, and
    // alpha stays 1.
    for (int k = 0; k < 4; k++) {
        colours[5][k] = colours[6][k] = localAsh[k];
        colours[7][k] = (localAsh[k] - 1.0f) * 0.5f + 1.0f;
    }
    for (int j = 0; j < FX_FIRE_RINGS; j++) {
        tagFXVertex* v = desk.mesh.vertices + j * (n + 1);
        for (int i = 0; i < n; i++)
            for (int k = 0; k < 4; k++) v[i].col[k] = colours[j][k];
    }
    ResetRings();
    return true;
}

// Radii start at -2g, -g, 0 and so on up to 6g, so with g = 0.01 ring 0 is at -0.02 and ring 8 at
// 0.06. A negative radius puts a vertex on the far side of the centre. The speeds of 1 stand only
// until UpdateSpeeds1 overwrites them.
void FXFireDesk::ResetRings()
{
    const int n = Directions();
    float r = -2.0f * ringGap;
    for (int j = 0; j < FX_FIRE_MOVING; j++) {
        for (int i = 0; i < n; i++) {
            radii.items[j * n + i] = r;
            speeds.items[j * n + i] = 1.0f;
        }
        r += ringGap;
    }
}

// Starts the burn again on the existing grid without allocating. Clearing prepared matters:
// otherwise an OnRender at the prepared time would skip UpdatePositions and draw the old burn's
// vertices. Colours aren't reset, so rings 3 and 4 blend on from where they were.
void FXFireDesk::ReCreate()
{
    done = false;
    prepared = false;
    firstFrame = true;
    speedsPending = true;
    ResetRings();
}

// Light the embers add, per ring (0..7), before the grain picture: none at the hole's edge,
// a dim red in the char, the glow rings' own colour brightened, fading out through the ash
// and the scorch. Rings 3 and 4 take their colour from the glow rings' animated colour.
static const float localEmbers[FX_FIRE_GLOW_RINGS][3] = {
    {0.0f, 0.0f, 0.0f},   {0.55f, 0.11f, 0.0f},  {1.0f, 0.42f, 0.05f}, {0, 0, 0},
    {0, 0, 0},            {1.0f, 0.36f, 0.03f},  {0.85f, 0.22f, 0.0f},  {0.12f, 0.02f, 0.0f},
};

void FXFireDesk::UpdateGlow()
{
    const int n = Directions();
    // Both grids are walked with one stride below, so the glow must have the same number of
    // columns as the desk.
    if (n < 1 || glow.columns != n || glow.rows != FX_FIRE_GLOW_RINGS - 1 || !glow.mesh.vertices) return;
    float su = 0.5f, sv = 0.5f;
    const FXMaterial* m = glow.mesh.material;
    if (m && m->hasTexture) {
        su = 0.5f * m->texScaleU;
        sv = 0.5f * m->texScaleV;
    }
    const int stride = n + 1;
    for (int j = 0; j < FX_FIRE_GLOW_RINGS; j++) {
        const tagFXVertex* from = desk.mesh.vertices + j * stride;
        tagFXVertex* to = glow.mesh.vertices + j * stride;
        for (int i = 0; i < stride; i++) {
            for (int c = 0; c < 3; c++) to[i].pos[c] = from[i].pos[c];
            // The grain lies still on the screen while the rim moves over it.
            to[i].uv[0] = (from[i].pos[0] + 1.0f) * su;
            to[i].uv[1] = (1.0f - from[i].pos[1]) * sv;
            const float* e = localEmbers[j];
            float rgb[3] = {e[0], e[1], e[2]};
            if (j == 3 || j == 4) {
                // The glow rings' colour runs from black through dark red to yellow.
                const float r = from[i].col[0], g = from[i].col[1];
                // Even a black rim vertex gives (0.75, 0.28, 0.04), so the embers never go out
                // along these rings; a full yellow one gives (1.0, 0.83, 0.24).
                rgb[0] = 0.75f + 0.25f * r;
                rgb[1] = 0.28f + 0.55f * g;
                rgb[2] = 0.04f + 0.20f * g;
            }
            for (int c = 0; c < 3; c++) to[i].col[c] = rgb[c];
            to[i].col[3] = 1.0f;
        }
    }
}

void FXFireDesk::Prepare(double time)
{
    // Each call draws random numbers for the glow and blends its colours one step, so moving twice
    // for one frame would change both. OnRender skips its own call only when its time equals
    // preparedTime exactly.
    UpdatePositions(time);
    prepared = true;
    preparedTime = time;
}

bool FXFireDesk::HoleBounds(float* box) const
{
    const int n = Directions();
    if (n < 1) return false;
    const tagFXVertex* v = desk.mesh.vertices;
    // The box starts inside out, so the first vertex sets all four sides.
    box[0] = box[1] = 1e30f;
    box[2] = box[3] = -1e30f;
    // Ring 1 alone wouldn't do: while radii are negative, ring 0 reaches further from the centre
    // (-0.02 against -0.01 at the start).
    for (int j = 0; j < 2; j++)
        for (int i = 0; i <= n; i++) {
            const float* p = v[j * (n + 1) + i].pos;
            // Written as a negated range test so that a coordinate that is not a number fails too.
            // The box may be partly filled by then and must not be used after a false result.
            if (!(p[0] >= -1e6f && p[0] <= 1e6f && p[1] >= -1e6f && p[1] <= 1e6f)) return false;
            if (p[0] < box[0]) box[0] = p[0];
            if (p[0] > box[2]) box[2] = p[0];
            if (p[1] < box[1]) box[1] = p[1];
            if (p[1] > box[3]) box[3] = p[1];
        }
    // Ring 1 outward is opaque only while every vertex keeps alpha 1 (the glow blends towards
    // opaque colours, so it does).
    for (int j = 1; j < FX_FIRE_RINGS; j++)
        for (int i = 0; i <= n; i++)
            if (v[j * (n + 1) + i].col[3] < 1.0f) return false;
    return true;
}

bool FXFireDesk::TintedBounds(float* box) const
{
    const int n = Directions();
    if (n < 1) return false;
    const tagFXVertex* v = desk.mesh.vertices;
    // Exact comparison works because Create stores 1.0 in these rings and UpdatePositions
    // recolours only rings 3 and 4.
    for (int j = FX_FIRE_MOVING - 1; j < FX_FIRE_RINGS; j++)
        for (int i = 0; i <= n; i++) {
            const float* c = v[j * (n + 1) + i].col;
            if (c[0] != 1.0f || c[1] != 1.0f || c[2] != 1.0f || c[3] != 1.0f) return false;
        }
    box[0] = box[1] = 1e30f;
    box[2] = box[3] = -1e30f;
    for (int j = 0; j < FX_FIRE_MOVING; j++)
        for (int i = 0; i <= n; i++) {
            const float* p = v[j * (n + 1) + i].pos;
            if (!(p[0] >= -1e6f && p[0] <= 1e6f && p[1] >= -1e6f && p[1] <= 1e6f)) return false;
            box[0] = std::min(box[0], p[0]);
            box[1] = std::min(box[1], p[1]);
            box[2] = std::max(box[2], p[0]);
            box[3] = std::max(box[3], p[1]);
        }
    return true;
}

void FXFireDesk::OnRender(PEnv* env, double time)
{
    if (!(prepared && preparedTime == time)) UpdatePositions(time);
    prepared = false;
    // The desk goes first, since the embers add their light to what is already drawn. UpdateGlow
    // copies this frame's vertices and so has to follow UpdatePositions.
    desk.OnRender(env, time);
    if (env && glow.mesh.material) {
        UpdateGlow();
        env->EnableAddBlend(true);
        glow.OnRender(env, time);
        env->EnableAddBlend(false);
    }
    // A time that is not a number, once stored in lastSpeedTime, would make both comparisons below
    // false from then on, and the speeds would never be rebuilt.
    if (!std::isfinite(time)) return;
    // A clock that went backwards rebuilds the speeds at once rather than after it caught up.
    if (speedsPending || time - lastSpeedTime > 0.5 || time < lastSpeedTime) {
        speedsPending = false;
        lastSpeedTime = time;
        // The order matters: the first call overwrites every speed, the other two add to it. The
        // rings have already moved for this frame, so the new speeds act from the next one.
        UpdateSpeeds1();
        UpdateSpeeds2();
        UpdateSpeeds3();
    }
}

// (a + (b - a) f) per channel.
static void localMix(float* out, const float* a, const float* b, float f)
{
    for (int k = 0; k < 4; k++) out[k] = a[k] + (b[k] - a[k]) * f;
}

void FXFireDesk::UpdatePositions(double time)
{
    if (!std::isfinite(time)) return;  // a broken clock moves nothing
    const int n = Directions();
    float su = 0.5f, sv = 0.5f;
    const FXMaterial* m = desk.mesh.material;
    if (m && m->hasTexture) {
        su = 0.5f * m->texScaleU;
        sv = 0.5f * m->texScaleV;
    }
    const float g = ringGap;
    float* r = radii.items;
    // The first frame only sets the clocks; measured from the initial lastTime, the first step
    // could be huge.
    if (firstFrame) {
        lastTime = burnStart = time;
        firstFrame = false;
    } else {
        // A clock that went backwards keeps the burn's age and moves nothing this frame.
        if (time < lastTime) {
            // With burnStart 10, lastTime 14 and time 5, burnStart becomes 1: the age is still 4
            // and the step below is 0.
            burnStart = time - (lastTime - burnStart);
            lastTime = time;
        }
        // The step grows with the square of the burn's age, so the hole opens slowly and then
        // races. At age 3, with a frame of 0.09 s and the default settings, k = 9 * 0.001 * 2 *
        // 0.05 = 0.0009, and a speed of 2 moves a vertex by 0.0018. A timeScale of 0 or less stops
        // the growth.
        float k = timeScale > 0.0 ? fxSecondsToFloat((time - lastTime) / timeScale) : 0.0f;
        float e = fxSecondsToFloat(time - burnStart);
        k = e * e * k * outerRadius * 0.05f;
        lastTime = time;
        const float* s = speeds.items;
        // Ring 0 is left out: it follows ring 1 at distance g, whatever its own speed.
        for (int i = n; i < FX_FIRE_MOVING * n; i++) r[i] += s[i] * k;
        for (int i = 0; i < n; i++) r[i] = r[n + i] - g;
        // Working outward, each ring is held against an inner neighbour that is already final, so
        // one pass settles all the spacings. Between rings 6 and 7 with g = 0.01 the limits are
        // 0.03 and 0.06: an inner radius of 0.50 pushes 0.51 out to 0.53 and pulls 0.60 back to
        // 0.56. Where both limits are equal the outer ring is locked to the inner, so rings 3 to 6
        // ride on ring 2 and their speeds don't move them.
        for (int j = 0; j < FX_FIRE_MOVING - 1; j++) {
            const float lo = localSpacing[j][0] * g, hi = localSpacing[j][1] * g;
            float* in = r + j * n;
            float* out = in + n;
            for (int i = 0; i < n; i++) {
                if (in[i] + lo > out[i])
                    out[i] = in[i] + lo;
                else if (out[i] > in[i] + hi)
                    out[i] = in[i] + hi;
            }
        }
    }

    static const float dark[4] = {0.8f, 0.0f, 0.0f, 1.0f};
    static const float yellow[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    static const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    tagFXVertex* verts = desk.mesh.vertices;
    const int stride = n + 1;
    const float* dir = directions.items;
    // Carried from ring 3 to ring 4 and on to the next direction, which is why directions are the
    // outer loop: the glow changes by at most 0.1 between successive vertices and has no hard
    // jumps along the rim.
    float prev = 0.0f;
    bool allOutside = true;
    for (int i = 0; i < n; i++) {
        const float sn = dir[2 * i], cs = dir[2 * i + 1];
        for (int j = 0; j < FX_FIRE_MOVING; j++) {
            const float rad = r[j * n + i];
            const float x = sn * rad, y = cs * rad;
            if (x >= -1.0f && x <= 1.0f && y >= -1.0f && y <= 1.0f) allOutside = false;
            tagFXVertex& v = verts[j * stride + i];
            v.pos[0] = x;
            v.pos[1] = y;
            v.pos[2] = 0.0f;
            v.uv[0] = (x + 1.0f) * su;
            v.uv[1] = (1.0f - y) * sv;
            if (j != 3 && j != 4) continue;
            // Faster places glow brighter: a speed of 1.2 over a minSpeed of 0.7 with a random
            // value of 0.5 gives 0.4 + 0.1 = 0.5, which is exactly the dark red.
            float g1 = (speeds.items[j * n + i] - minSpeed) * 0.8f + fxGetRandom() * 0.2f;
            if (!(g1 >= 0.0f)) g1 = 0.0f;  // also a speed that is not a number
            if (g1 > 1.0f) g1 = 1.0f;
            if (g1 > prev + 0.1f)
                g1 = prev + 0.1f;
            else if (g1 < prev - 0.1f)
                g1 = prev - 0.1f;
            prev = g1;
            float target[4];
            if (g1 > 0.5f)
                localMix(target, dark, yellow, (g1 - 0.5f) * 2.0f);
            else
                localMix(target, black, dark, g1 * 2.0f);
            // Each frame moves the colour 3 percent towards its target, about half the way in 23
            // frames, which damps the random flicker. Alpha 1 blended with 1 comes back as exactly
            // 1 in single precision, and HoleBounds depends on that.
            for (int c = 0; c < 4; c++) v.col[c] = (v.col[c] * 97.0f + target[c] * 3.0f) * 0.01f;
        }
    }
    // Comes before the return below so that a desk without a grid, whose loops ran no turns, still
    // reports done.
    if (allOutside) done = true;
    if (n < 1) return;

    // The fixed ring is placed anew each frame, so a changed outerRadius takes effect at the next
    // one. The default of 2 lies beyond the corners of the square, which are 1.414 from the
    // centre.
    for (int i = 0; i < n; i++) {
        tagFXVertex& v = verts[FX_FIRE_MOVING * stride + i];
        const float x = dir[2 * i] * outerRadius, y = dir[2 * i + 1] * outerRadius;
        v.pos[0] = x;
        v.pos[1] = y;
        v.pos[2] = 0.0f;
        v.uv[0] = (x + 1.0f) * su;
        v.uv[1] = (1.0f - y) * sv;
    }
    // Column n repeats column 0 to close the circle, so this has to come after every ring is
    // placed.
    for (int j = 0; j < FX_FIRE_RINGS; j++) {
        tagFXVertex* row = verts + j * stride;
        for (int c = 0; c < 3; c++) row[n].pos[c] = row[0].pos[c];
        row[n].uv[0] = row[0].uv[0];
        row[n].uv[1] = row[0].uv[1];
    }
}

// One triangular bump on ring j: starts at a random direction, covers widthScale..2 widthScale
// of the circle and wraps round it.
void FXFireDesk::AddBump(int ring, float widthScale, float height, bool replace)
{
    const int n = Directions();
    if (n < 1) return;
    const int count = n + 1;
    // For n = 99, widthScale 0.25 and random values of 0.5: a = 50, w = 37, b = 87, half = 18 and
    // mid = 68. The ramp climbs from 0 at 50 to about 1.06 at 68 (an odd width overshoots
    // slightly) and is back at 0 at 87.
    const int a = (int)(fxGetRandom() * (float)count);
    const int w = (int)((fxGetRandom() * widthScale + widthScale) * (float)count);
    const int b = a + w, half = w / 2, mid = a + half;
    float* s = speeds.items + ring * n;
    for (int k = a; k <= b; k++) {
        // k - n for the indices past the end; the remainder only differs for n below 4, where
        // a bump can reach beyond a second turn.
        const int index = k % n;
        // A bump too narrow to have a slope (fewer than 8 directions) is flat at full height.
        float ramp = 1.0f;
        if (half > 0) ramp = k < mid ? (float)(k - a) / (float)half : (float)(b - k) / (float)half;
        const float value = (fxGetRandom() * 0.01f + 2.0f) * height * ramp;
        if (replace)
            s[index] = minSpeed + value;
        else
            s[index] += value;
    }
}

void FXFireDesk::UpdateSpeeds1()
{
    fxResetRandom();
    const int n = Directions();
    // Directions that no bump reaches keep this base speed.
    for (int i = 0; i < FX_FIRE_MOVING * n; i++) speeds.items[i] = minSpeed;
    // One broad bump per ring, a quarter to half of the circle, peaking about 1.5 above minSpeed.
    for (int j = 0; j < FX_FIRE_MOVING; j++) AddBump(j, 0.25f, 0.75f, true);
}

void FXFireDesk::UpdateSpeeds2()
{
    fxResetRandom();
    // Three narrower bumps per ring, each adding about 1.0 at its peak; where they overlap they
    // pile up.
    for (int pass = 0; pass < 3; pass++)
        for (int j = 0; j < FX_FIRE_MOVING; j++) AddBump(j, 0.125f, 0.5f, false);
}

void FXFireDesk::UpdateSpeeds3()
{
    fxResetRandom();
    // Ten small bumps per ring, each adding about 0.5 at its peak, roughen the edge.
    for (int pass = 0; pass < 10; pass++)
        for (int j = 0; j < FX_FIRE_MOVING; j++) AddBump(j, 0.05f, 0.25f, false);
}
