// The platform-neutral part of the threads: the time-out of a bounded wait.
#include "base/thread.h"

unsigned int fxWaitMilliseconds(double seconds)
{
    double v = seconds * 1000.0;
    if (!(v > 0.0)) return 0;  // also NaN
    return v < 1.0e8 ? static_cast<unsigned int>(v) : 100000000u;
}
