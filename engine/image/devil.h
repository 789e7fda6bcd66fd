// DevIL, bound at run time (fxLoadDevil and the canvas operations are in canvas.h): which
// library files the binding opens.
#pragma once

// The library names the next fxLoadDevil opens; null restores Debian's "libIL.so.1" and
// "libILU.so.1". Tests point these at missing names to run without DevIL.
void fxSetDevilLibraries(const char* il, const char* ilu);
