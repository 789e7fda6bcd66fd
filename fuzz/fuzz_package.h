// Wraps fuzz input as the one entry of an in-memory package, so that loaders are reached
// through FXPackage::GetDataPtr as in the program.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "package/package.h"

namespace fxfuzz {

const int kEntry = 7;

inline void PutInt(std::vector<unsigned char>& b, int v)
{
    unsigned char w[4];
    std::memcpy(w, &v, 4);
    b.insert(b.end(), w, w + 4);
}

// A "pck01" package whose entry kEntry holds the bytes; false when the package refuses it.
inline bool LoadOneEntry(FXPackage& pkg, const uint8_t* data, size_t size)
{
    if (size > (1u << 24)) return false;
    std::vector<unsigned char> b;
    PutInt(b, 5);
    b.insert(b.end(), {'p', 'c', 'k', '0', '1'});
    for (int v : {kEntry, 0, static_cast<int>(size), -1}) {  // ids, offsets, sizes, types
        PutInt(b, 1);
        PutInt(b, v);
    }
    b.insert(b.end(), data, data + size);
    return pkg.LoadFromMemory(b.data(), b.size());
}

}  // namespace fxfuzz
