// Fixtures, record building, the per-test trace log and whole-file reads and writes shared by
// the tests, on every platform (scratch directories and special files: testutil_posix.cpp,
// w32/testutil_w32.cpp).
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "base/trace.h"

namespace fxtest {

std::string DataPath(const std::string& name)
{
    return std::string(ASHFX_TEST_DATA) + "/" + name;
}

std::string PicturePath(const std::string& name)
{
    return std::string(ASHFX_TEST_PICTURES) + "/" + name + ".png";
}

void PutInt(Bytes& b, int v)
{
    unsigned u = static_cast<unsigned>(v);
    for (int i = 0; i < 4; i++) b.push_back(static_cast<unsigned char>(u >> (8 * i)));
}

void PutFloat(Bytes& b, float v)
{
    unsigned u;
    std::memcpy(&u, &v, 4);
    PutInt(b, static_cast<int>(u));
}

void PutStr(Bytes& b, const std::string& s)
{
    PutInt(b, static_cast<int>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}

void Expect4(const float* got, float a, float b, float c, float d, const std::string& what)
{
    EXPECT_FLOAT_EQ(got[0], a) << what;
    EXPECT_FLOAT_EQ(got[1], b) << what;
    EXPECT_FLOAT_EQ(got[2], c) << what;
    EXPECT_FLOAT_EQ(got[3], d) << what;
}

TraceLog::TraceLog() : path(ScratchPath("ashfx.log"))
{
    EXPECT_TRUE(fxOpenTraces(path.c_str()));
}

TraceLog::~TraceLog()
{
    fxCloseTraces();
}

// The log is a text file, with the platform's line ends; it is read back as text.
std::string TraceLog::Text()
{
    fxCloseTraces();
    std::string text;
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return text;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
}

int TraceLog::Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

bool WriteFile(const std::string& path, const void* bytes, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = size == 0 || std::fwrite(bytes, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    return WriteFile(path, bytes.data(), bytes.size());
}

std::vector<unsigned char> ReadFile(const std::string& path)
{
    std::vector<unsigned char> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

}  // namespace fxtest
