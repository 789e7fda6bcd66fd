// A light source in fixed-function terms; the environment hands up to eight to the device.
#pragma once

class FXLight {
public:
    int glLight;        // device light name, written by UpdateLights
    float position[4];  // w 0: directional, 1: positional
    float spotDir[4];
    float ambient[4];
    float diffuse[4];
    float specular[4];
    float spotExponent;
    float spotCutoff;  // degrees; 180: no spot
    float attConstant;
    float attLinear;
    float attQuadratic;
    bool disabled;

    FXLight();

    void SetDefDiffuse(float a);
    void SetDefault(float a);
    void SetDefAmbient(float a);
    void SetDefSpecular(float a);
    void SetDiffuseDark(float d, float a);
    void MultiColor(const float* f);
    void MultiColorF(float r, float g, float b, float a);
};
