// Small helpers shared by the tests: scratch files and whole-file reads and writes.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace fxtest {

// A fresh scratch directory for the calling test (under the build tree), created on demand.
std::string ScratchDir();
// ScratchDir() + "/" + name.
std::string ScratchPath(const std::string& name);
// A committed fixture under tests/data.
std::string DataPath(const std::string& name);
// Where tests leave pictures for looking at (under the build tree): <dir>/<name>.png.
std::string PicturePath(const std::string& name);

typedef std::vector<unsigned char> Bytes;

// Little-endian record building: 32-bit ints and floats, length-prefixed strings.
void PutInt(Bytes& b, int v);
void PutFloat(Bytes& b, float v);
void PutStr(Bytes& b, const std::string& s);

// EXPECT_FLOAT_EQ on four channels, naming what is compared.
void Expect4(const float* got, float a, float b, float c, float d, const std::string& what);

// The trace log of one test: opened in the scratch directory on construction, read back
// (after closing it) by Text(), closed at the latest on destruction.
class TraceLog {
public:
    TraceLog();
    ~TraceLog();
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;
    std::string Text();
    // Occurrences of what in text.
    static int Count(const std::string& text, const std::string& what);
    const std::string path;
};

// Lets every user enter dir and each directory above it (adds r-x for all, never takes a bit
// away: /tmp keeps its sticky, world-writable mode when a scratch tree lies below it).
void LetEveryoneEnter(const std::string& dir);

// Paths that are not regular files, each named name inside its own scratch subdirectory: a
// FIFO, a directory, a socket, a symlink to /dev/zero, and /dev/null itself.
struct SpecialPath {
    std::string kind, path;
};
std::vector<SpecialPath> MakeSpecialPaths(const std::string& name);
// Runs fn on a thread and fails the test when it has not returned within 10 s; every FIFO
// among paths is then opened for writing and closed, so that a reader blocked on it returns.
void ExpectReturns(const std::function<void()>& fn, const std::vector<SpecialPath>& paths,
                   const std::string& what);

// Runs fn in a child process with a private mount namespace in which a tmpfs of kib KiB is
// mounted on dir (created when missing) and filled up to leave about leaveKiB free; the
// child's standard error goes to errFile. fn's result is the child's exit status. -1 with
// *why when this machine does not allow it (not root, no mount namespaces).
int InFullTmpfs(const std::string& dir, int kib, int leaveKiB, const std::string& errFile,
                const std::function<int()>& fn, std::string* why);

bool WriteFile(const std::string& path, const void* bytes, size_t size);
bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);
std::vector<unsigned char> ReadFile(const std::string& path);

// A point or a vector.
struct P3 {
    float x, y, z;
};

// A limit that only catches a hang: a loaded machine may make anything slow, never this slow.
constexpr double kHang = 120.0;
// Whether something (of any kind) is at path.
bool Exists(const std::string& path);
// s in single quotes for /bin/sh.
std::string Quote(const std::string& s);
// Runs a shell command; its exit status, then ":" and its output (standard output and error).
std::string Shell(const std::string& command);

}  // namespace fxtest
