// ashfx-record --bench: frame times per stage at two sizes, each size in a process of its own
// so that its peak memory is its own.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "recorder.h"

// Measures the recorder by running it once per frame size in a forked child and printing a table
// of frame times. The parent waits for each child before starting the next, so the runs do not
// compete, and it learns of success through the exit status alone. Each child prints its own
// report, grouping the frame log by stage and taking quantiles from sorted copies.
static double localQuantile(std::vector<double> v, double q)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    // Picks the nearest rank without interpolating: for 20 values and q 0.95, 18.55 is cut to
    // index 18.
    size_t i = (size_t)(q * (v.size() - 1) + 0.5);
    return v[i < v.size() ? i : v.size() - 1];
}

static int localBenchOne(FXRecOptions o, int w, int h)
{
    o.width = w;
    o.height = h;
    o.quiet = true;
    // No sheet is written without thumbnails. Candidate pictures are still read back, but after a
    // frame's timing has ended.
    o.thumbs = 0;
    o.at.clear();
    o.every = 0.0;
    FXRecResult r = fxRecord(o);
    if (!r.ok) {
        std::printf("%dx%d: the cycle did not complete\n", w, h);
        return 1;
    }
    std::printf("\n%dx%d: %d frames, %.1f s simulated; first frame after %.0f ms; peak memory %.1f MiB\n", w,
                h, r.frames, r.simulated, r.firstFrame * 1000.0, r.peakKiB / 1024.0);
    std::printf("  stage                 frames   median ms   p95 ms   own-code share\n");
    double allWhole = 0.0, allOwn = 0.0;
    for (int s = 0; s < 5; s++) {
        std::vector<double> whole;
        double sumWhole = 0.0, sumOwn = 0.0;
        for (size_t i = 1; i < r.log.size(); i++)  // the first frame is set-up's, reported above
            if (r.log[i].stage == s) {
                whole.push_back(r.log[i].whole * 1000.0);
                sumWhole += r.log[i].whole;
                sumOwn += r.log[i].own;
            }
        allWhole += sumWhole;
        allOwn += sumOwn;
        // The share is a ratio of sums, so long frames weigh more: 0.2 s of own code in 0.8 s
        // gives 25%. A stage without frames prints zeros.
        std::printf("  %d %-19s %6zu   %9.2f   %6.2f   %5.1f%%\n", s, fxStageName(s), whole.size(),
                    localQuantile(whole, 0.5), localQuantile(whole, 0.95),
                    sumWhole > 0 ? 100.0 * sumOwn / sumWhole : 0.0);
    }
    std::printf("  all stages: own code %.1f%% of the frame time\n",
                allWhole > 0 ? 100.0 * allOwn / allWhole : 0.0);
    // The child leaves through _exit, which does not flush stdio, so the report would be lost
    // without this.
    std::fflush(stdout);
    return 0;
}

int fxRecordBench(const FXRecOptions& o)
{
    std::printf("ashfx-record --bench: one cycle per size, %.0f frames/s simulated, seed %u\n", o.fps,
                o.seed);
    std::printf(
        "(own code: scene logic, element updates and mesh submission, up to the present; the rest of a\n"
        " frame is the driver finishing the picture)\n");
    // Text still buffered at the fork would be copied into the child and printed twice.
    std::fflush(stdout);
    int status = 0;
    const int sizes[2][2] = {{1920, 1080}, {1024, 768}};
    for (const auto& size : sizes) {
        pid_t pid = fork();
        if (pid < 0) return 1;
        if (pid == 0) _exit(localBenchOne(o, size[0], size[1]));
        int st = 0;
        waitpid(pid, &st, 0);
        // A child killed by a signal counts as failed too; the remaining size is still run.
        if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) status = 1;
    }
    return status;
}
