// Phase clocks: periods, ends, jumps of the clock, shaping, and the two stored forms.
#include "elements/phaser.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "elements/elements_internal.h"
#include "package/package.h"

FXPhaser::FXPhaser()
    : phase(0.0f),
      running(true),
      reverse(false),
      loop(true),
      pingPong(false),
      periodStart(0.0),
      duration(1.0),
      smoothStep(false),
      halfSmoothStep(false)
{
}

void FXPhaser::Restart(double time)
{
    periodStart = time;
    phase = 0.0f;
    running = true;
    reverse = false;
}

void FXPhaser::OnRender(PEnv*, double time)
{
    // A broken clock (not a number, infinite) changes nothing.
    if (!std::isfinite(time)) return;
    // A clock that went backwards (the millisecond count wrapped after 2^32 ms, or a clock
    // source was replaced) starts the current period again now, as a forward jump does;
    // otherwise the phase would stand still until the clock caught up again.
    if (running && time < periodStart) periodStart = time;
    // A period started at a broken time (Restart with one) starts again now.
    if (!std::isfinite(periodStart)) periodStart = time;

    if (running && time - periodStart >= duration) {
        if (!reverse) {
            if (loop) {
                if (pingPong) reverse = true;
            } else {
                running = false;
                phase = 1.0f;
            }
        } else {
            if (loop) {
                if (pingPong) reverse = false;
            } else {
                running = false;
                phase = 0.0f;
            }
        }
        double elapsed = time - periodStart;
        float e = fxSecondsToFloat(elapsed);
        if (e > 2.0 * duration)
            periodStart = time;  // the clock jumped: a pause or a slow frame
        else
            periodStart = time - (elapsed - duration);
    }
    if (!running) return;

    float p;
    // A period of no length (0, negative or not a number) is over as soon as it starts.
    if (duration > 0.0)
        p = fxSecondsToFloat((time - periodStart) / duration);
    else
        p = 1.0f;
    if (!(p >= 0.0f))  // also not a number (an infinite period of an infinite time)
        p = 0.0f;
    else if (p > 1.0f)
        p = 1.0f;
    if (smoothStep)
        p = 2.0f * p * (1.0f - p) * p + p * p;
    else if (halfSmoothStep)
        p = (p + 2.0f * p * (1.0f - p) * p + p * p) * 0.5f;
    if (reverse) p = 1.0f - p;
    phase = p;
}

float FXPhaser::GetOnOff(float a, float b) const
{
    if (phase <= a) return 1.0f;
    if (phase >= b) return 0.0f;
    return (b - phase) / (b - a);
}

// A stored phase outside 0..1 (or not a number) is brought into range: users read it directly.
static float localPhaseInRange(float p)
{
    if (!(p >= 0.0f)) return 0.0f;
    return p > 1.0f ? 1.0f : p;
}

void FXPhaser::LoadC(FXPackage*, FXPackageData* rec)
{
    if (!rec) return;
    phase = localPhaseInRange(rec->ReadFloat());
    duration = rec->ReadDouble();
    running = rec->ReadBool();
    reverse = rec->ReadBool();
    loop = rec->ReadBool();
    pingPong = rec->ReadBool();
    smoothStep = rec->ReadBool();
    halfSmoothStep = rec->ReadBool();
}

bool FXPhaser::Save(FILE* f) const
{
    if (!f) return false;
    unsigned char b[FX_PHASER_FILE_SIZE];
    uint32_t p;
    uint64_t d;
    memcpy(&p, &phase, 4);
    memcpy(&d, &duration, 8);
    for (int i = 0; i < 4; i++) b[i] = (unsigned char)(p >> (8 * i));
    for (int i = 0; i < 8; i++) b[4 + i] = (unsigned char)(d >> (8 * i));
    const bool flags[6] = {running, reverse, loop, pingPong, smoothStep, halfSmoothStep};
    for (int i = 0; i < 6; i++) b[12 + i] = flags[i] ? 1 : 0;
    return fwrite(b, 1, sizeof b, f) == sizeof b;
}

bool FXPhaser::Load(FILE* f)
{
    if (!f) return false;
    unsigned char b[FX_PHASER_FILE_SIZE];
    if (fread(b, 1, sizeof b, f) != sizeof b) return false;
    uint32_t p = 0;
    uint64_t d = 0;
    for (int i = 0; i < 4; i++) p |= (uint32_t)b[i] << (8 * i);
    for (int i = 0; i < 8; i++) d |= (uint64_t)b[4 + i] << (8 * i);
    float ph;
    memcpy(&ph, &p, 4);
    memcpy(&duration, &d, 8);
    phase = localPhaseInRange(ph);
    bool* flags[6] = {&running, &reverse, &loop, &pingPong, &smoothStep, &halfSmoothStep};
    for (int i = 0; i < 6; i++) *flags[i] = b[12 + i] == 1;
    return true;
}

FXPhaser1::FXPhaser1() : autoRestart(false), restartDelay(0.0) {}

void FXPhaser1::Restart(double time)
{
    FXPhaser::Restart(time);
    loop = true;
}

void FXPhaser1::OnRender(PEnv* env, double time)
{
    if (!std::isfinite(time)) return;
    if (autoRestart) {
        if (running) {
            if (reverse) loop = false;  // stop at the end of this reverse run
        } else {
            // After a clock that went backwards the pause is measured from now.
            if (time < periodStart) periodStart = time;
            if (time - periodStart >= restartDelay) Restart(time);
        }
    }
    FXPhaser::OnRender(env, time);
}
