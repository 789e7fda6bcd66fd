// ashfx-info's window part: a small mapped window on the X display when one can be opened
// (ashfx-info_x11.cpp), none in a build without a window system (ashfx-info_null.cpp).
#pragma once
#include <string>

// A w x h window for the device to attach to, mapped; where says on which display. False with
// the reason in why when there is no display to open or the build has none.
bool infoOpenWindow(int w, int h, void** window, std::string* where, std::string* why);
void infoCloseWindow();
