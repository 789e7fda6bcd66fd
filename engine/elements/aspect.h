// Screen shapes. The show's layout was drawn for a 4:3 screen in normalised device coordinates,
// which stretch with the screen; these factors keep its proportions on any other shape.
#pragma once

// Factors for x and y that size a thing by the screen's shorter side: exactly 1 and 1 on a
// 4:3 screen, and on any other shape what keeps the proportions it has at 4:3 (a circle stays
// round, its size follows the shorter side). A size of 0 or less gives 1 and 1.
void fxShorterSideScale(int width, int height, float* kx, float* ky);

// Factors (both at least 1, one of them exactly 1) that let a picture drawn for a 4:3 screen
// cover a screen of any shape by cropping: 1 and 1 on a 4:3 screen.
void fxCoverScale(int width, int height, float* cx, float* cy);
