// The byte transposition of a package body: the first S*S bytes as an S by S matrix.
#include <cmath>
#include <cstdint>

#include "package/package.h"

size_t fxIntSqrt(size_t n) {
    uint64_t v = n;
    uint64_t s = static_cast<uint64_t>(std::sqrt(static_cast<double>(v)));
    // The double estimate may be off by one either way for large n; settle it exactly.
    while (s > 0 && s > v / s) s--;                   // s * s > v
    while ((s + 1) <= v / (s + 1)) s++;               // (s + 1)^2 <= v
    return static_cast<size_t>(s);
}

// Tiles of kTile x kTile bytes: each tile pair is read row by row into two small buffers and
// written back transposed, so that every row segment is touched as one whole cache line
// (rows of a power-of-two stride would otherwise evict each other).
static const size_t kTile = 64;

static void localLoadTile(const unsigned char* p, size_t stride, size_t row, size_t col, size_t h,
                          size_t w, unsigned char* tile) {
    for (size_t r = 0; r < h; r++) {
        const unsigned char* src = p + (row + r) * stride + col;
        for (size_t c = 0; c < w; c++) tile[r * kTile + c] = src[c];
    }
}

// Stores the transpose of a w x h tile as an h x w block at (row, col).
static void localStoreTransposed(unsigned char* p, size_t stride, size_t row, size_t col, size_t h,
                                 size_t w, const unsigned char* tile) {
    for (size_t r = 0; r < h; r++) {
        unsigned char* dst = p + (row + r) * stride + col;
        for (size_t c = 0; c < w; c++) dst[c] = tile[c * kTile + r];
    }
}

void fxPackageTranspose(unsigned char* p, size_t bytes) {
    size_t s = fxIntSqrt(bytes);
    if (s < 2) return;
    unsigned char a[kTile * kTile];
    unsigned char b[kTile * kTile];
    for (size_t bi = 0; bi < s; bi += kTile) {
        size_t h = s - bi < kTile ? s - bi : kTile;
        for (size_t bj = bi; bj < s; bj += kTile) {
            size_t w = s - bj < kTile ? s - bj : kTile;
            localLoadTile(p, s, bi, bj, h, w, a);  // h x w at (bi, bj)
            localLoadTile(p, s, bj, bi, w, h, b);  // w x h at (bj, bi)
            localStoreTransposed(p, s, bi, bj, h, w, b);
            localStoreTransposed(p, s, bj, bi, w, h, a);
        }
    }
}
