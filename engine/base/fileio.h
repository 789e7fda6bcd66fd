// Little-endian integer words and remaining-size checks for the engine's file readers.
#pragma once
#include <cstdio>

bool fxReadInt32(FILE* f, int* v);  // false (and *v = 0) when four bytes can't be read
bool fxWriteInt32(FILE* f, int v);
// Bytes between the current position and the end of the file; -1 when the stream can't
// tell (not seekable). The position is left unchanged.
long long fxFileRemaining(FILE* f);
// Whether a record of the given byte size may still be in the file: false when the stream
// knows it holds fewer bytes. Records up to 64 KiB and unseekable streams always pass
// (measuring costs system calls; their reads simply come up short at the end).
bool fxFileMayHold(FILE* f, long long bytes);
