// The fonts folder on Unix: what a host may do before the scene looks it up.
#pragma once

// Starts fontconfig (reads its configuration) from any thread, so that the fonts folder's
// lookup in fxInitPaths later finds it started.
void fxPreloadFontsDir();
