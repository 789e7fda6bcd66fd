// BMP pictures with the newer info headers (108-byte V4, 124-byte V5), which DevIL refuses,
// rewritten into forms it reads.
#pragma once

class FXMemory;

// When bytes are a BMP with a V4 or V5 info header: fills out with the same picture with the
// classic 40-byte header (palette and pixel rows unchanged) or, for 32-bit pixels with an
// alpha channel (which DevIL drops from BMP files), as a 32-bit TGA with the same rows, and
// gives FX_TYPE_BMP or FX_TYPE_TGA. 0 for anything else (out then empty).
int fxBmpRewriteNewHeader(const void* bytes, long long size, FXMemory* out);

// Whether the file's first bytes announce such a BMP.
bool fxBmpFileHasNewHeader(const char* path);
