// Small helpers shared by the tests: scratch files and whole-file reads and writes.
#pragma once
#include <string>
#include <vector>

namespace fxtest {

// A fresh scratch directory for the calling test (under the build tree), created on demand.
std::string ScratchDir();
// ScratchDir() + "/" + name.
std::string ScratchPath(const std::string& name);
// A committed fixture under tests/data.
std::string DataPath(const std::string& name);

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

bool WriteFile(const std::string& path, const void* bytes, size_t size);
bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);
std::vector<unsigned char> ReadFile(const std::string& path);

}  // namespace fxtest
