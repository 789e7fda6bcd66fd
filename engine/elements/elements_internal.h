// Internal to the scene elements: a time difference in seconds narrowed to single precision
// without leaving the float range (a broken clock can give differences no float holds).
#pragma once
#include <cfloat>

inline float fxSecondsToFloat(double v)
{
    if (v > (double)FLT_MAX) return FLT_MAX;
    if (v < -(double)FLT_MAX) return -FLT_MAX;
    return (float)v;  // also a value that is not a number stays one
}
