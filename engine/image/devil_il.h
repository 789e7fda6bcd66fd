// DevIL on Unix: what a host may do before the scene binds DevIL.
#pragma once

// Maps DevIL's two libraries (the names the next fxLoadDevil opens) from any thread, so that
// the binding later finds them in memory; binds nothing and starts nothing. fxUnloadDevil drops
// these references with its own.
void fxPreloadDevil();
