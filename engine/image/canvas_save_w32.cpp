// Writing pictures through the imaging component (in progress): refused until written.
#include "image/canvas.h"

bool FXCanvas::SaveToPict(const char*) { return false; }
bool FXCanvas::SaveToPict1(const char*, int, int, int, int) { return false; }
bool FXCanvas::SaveToPict2(const char*, int, int, int, int) { return false; }
bool FXCanvas::SaveToMask(const char*) { return false; }
bool FXCanvas::SaveToMask1(const char*, int, int, int, int) { return false; }
void FXCanvas::SetJpegQuality(int) {}
