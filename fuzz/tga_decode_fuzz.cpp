// Fuzzes the engine's own TGA reader (the Windows build decodes TGA with it): any input either
// decodes to w x h RGBA rows that are read through here, or is refused.
#include <cstddef>
#include <cstdint>

#include "base/arrays.h"
#include "image/tga_decode.h"

static volatile unsigned localSink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FXMemory rows;
    int w = 0, h = 0;
    if (fxTgaDecode(data, (long long)size, &rows, &w, &h)) {
        const unsigned char* p = static_cast<const unsigned char*>(rows.data);
        unsigned sum = 0;
        for (long long i = 0; i < (long long)w * h * 4; i += 61) sum += p[i];
        localSink = sum;
    }
    return 0;
}
