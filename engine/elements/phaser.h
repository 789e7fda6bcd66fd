// Phase clocks: render time turned into a phase 0..1 (looping, ping-pong, smooth-step), and a
// variant that restarts itself after a pause.
#pragma once
#include <cstdio>

class PEnv;
class FXPackage;
class FXPackageData;

#define FX_PHASER_FILE_SIZE 18

class FXPhaser {
public:
    float phase;  // the output, 0..1
    bool running;
    bool reverse;   // the output runs from 1 down to 0
    bool loop;      // at the end of a period start the next one; when clear, stop
    bool pingPong;  // with loop, flip reverse at the end of every period
    double periodStart;
    double duration;  // seconds per period
    bool smoothStep;
    bool halfSmoothStep;

    FXPhaser();
    virtual ~FXPhaser() {}

    void Restart(double time);
    virtual void OnRender(PEnv* env, double time);
    float GetOnOff(float a, float b) const;

    // The package record: phase, duration, then the six flags.
    void LoadC(FXPackage* pkg, FXPackageData* rec);
    // The 18-byte file form. Both give false when the stream took or gave fewer bytes; a
    // failed Load leaves the phaser unchanged.
    bool Save(FILE* f) const;
    bool Load(FILE* f);
};

class FXPhaser1 : public FXPhaser {
public:
    bool autoRestart;  // stop after a reverse run and restart after restartDelay
    double restartDelay;

    FXPhaser1();

    void Restart(double time);
    void OnRender(PEnv* env, double time) override;
};
