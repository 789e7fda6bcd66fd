// The byte transposition of a package body: the first S*S bytes as an S by S matrix.
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "package/package.h"

size_t fxIntSqrt(size_t n)
{
    uint64_t v = n;
    uint64_t s = static_cast<uint64_t>(std::sqrt(static_cast<double>(v)));
    // The double estimate may be off by one either way for large n; settle it exactly.
    while (s > 0 && s > v / s) s--;      // s * s > v
    while ((s + 1) <= v / (s + 1)) s++;  // (s + 1)^2 <= v
    return static_cast<size_t>(s);
}

// Tiles of localTile x localTile bytes: each tile pair is read row by row into two small buffers and
// written back transposed, so that every row segment is touched as one whole cache line
// (rows of a power-of-two stride would otherwise evict each other).
static const size_t localTile = 64;

static void localLoadTile(const unsigned char* p, size_t stride, size_t row, size_t col, size_t h, size_t w,
                          unsigned char* tile)
{
    for (size_t r = 0; r < h; r++) {
        const unsigned char* src = p + (row + r) * stride + col;
        for (size_t c = 0; c < w; c++) tile[r * localTile + c] = src[c];
    }
}

// Stores the transpose of a w x h tile as an h x w block at (row, col).
static void localStoreTransposed(unsigned char* p, size_t stride, size_t row, size_t col, size_t h, size_t w,
                                 const unsigned char* tile)
{
    for (size_t r = 0; r < h; r++) {
        unsigned char* dst = p + (row + r) * stride + col;
        for (size_t c = 0; c < w; c++) dst[c] = tile[c * localTile + r];
    }
}

#if defined(__SSE2__)
// Transposes a 16 x 16 byte block in registers: out row k = in column k.
static inline void localTranspose16(const unsigned char* in, size_t inStride, unsigned char* out,
                                    size_t outStride)
{
    __m128i r[16], b[16], c[16], d[16];
    for (int i = 0; i < 16; i++) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i * inStride));
    for (int p = 0; p < 8; p++) {  // byte pairs of rows 2p, 2p+1
        b[2 * p] = _mm_unpacklo_epi8(r[2 * p], r[2 * p + 1]);
        b[2 * p + 1] = _mm_unpackhi_epi8(r[2 * p], r[2 * p + 1]);
    }
    for (int q = 0; q < 4; q++) {  // 4-byte column groups of rows 4q..4q+3
        c[4 * q] = _mm_unpacklo_epi16(b[4 * q], b[4 * q + 2]);
        c[4 * q + 1] = _mm_unpackhi_epi16(b[4 * q], b[4 * q + 2]);
        c[4 * q + 2] = _mm_unpacklo_epi16(b[4 * q + 1], b[4 * q + 3]);
        c[4 * q + 3] = _mm_unpackhi_epi16(b[4 * q + 1], b[4 * q + 3]);
    }
    for (int h = 0; h < 2; h++) {  // 8-byte column groups of rows 8h..8h+7
        for (int m = 0; m < 4; m++) {
            d[8 * h + 2 * m] = _mm_unpacklo_epi32(c[8 * h + m], c[8 * h + 4 + m]);
            d[8 * h + 2 * m + 1] = _mm_unpackhi_epi32(c[8 * h + m], c[8 * h + 4 + m]);
        }
    }
    for (int k = 0; k < 8; k++) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (2 * k) * outStride),
                         _mm_unpacklo_epi64(d[k], d[8 + k]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (2 * k + 1) * outStride),
                         _mm_unpackhi_epi64(d[k], d[8 + k]));
    }
}

// A full tile pair: rows copied whole into buffers, transposed there, copied back swapped.
static void localSwapFullTiles(unsigned char* p, size_t stride, size_t bi, size_t bj)
{
    alignas(16) unsigned char a[localTile * localTile], b[localTile * localTile];
    alignas(16) unsigned char at[localTile * localTile], bt[localTile * localTile];
    for (size_t r = 0; r < localTile; r++) {
        memcpy(a + r * localTile, p + (bi + r) * stride + bj, localTile);
        memcpy(b + r * localTile, p + (bj + r) * stride + bi, localTile);
    }
    for (size_t r = 0; r < localTile; r += 16) {
        for (size_t c = 0; c < localTile; c += 16) {
            localTranspose16(a + r * localTile + c, localTile, at + c * localTile + r, localTile);
            localTranspose16(b + r * localTile + c, localTile, bt + c * localTile + r, localTile);
        }
    }
    for (size_t r = 0; r < localTile; r++) {
        memcpy(p + (bi + r) * stride + bj, bt + r * localTile, localTile);
        memcpy(p + (bj + r) * stride + bi, at + r * localTile, localTile);
    }
}
#endif

void fxPackageTranspose(unsigned char* p, size_t bytes)
{
    size_t s = fxIntSqrt(bytes);
    if (s < 2) return;
    unsigned char a[localTile * localTile];
    unsigned char b[localTile * localTile];
    for (size_t bi = 0; bi < s; bi += localTile) {
        size_t h = s - bi < localTile ? s - bi : localTile;
        for (size_t bj = bi; bj < s; bj += localTile) {
            size_t w = s - bj < localTile ? s - bj : localTile;
#if defined(__SSE2__)
            if (h == localTile && w == localTile) {
                localSwapFullTiles(p, s, bi, bj);
                continue;
            }
#endif
            localLoadTile(p, s, bi, bj, h, w, a);  // h x w at (bi, bj)
            localLoadTile(p, s, bj, bi, w, h, b);  // w x h at (bj, bi)
            localStoreTransposed(p, s, bi, bj, h, w, b);
            localStoreTransposed(p, s, bj, bi, w, h, a);
        }
    }
}
