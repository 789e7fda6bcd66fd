// The shared test helpers (testutil.h) on Windows, for the tests run under Wine.
#include "testutil.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>

#include "base/trace.h"

namespace fxtest {

std::string ScratchDir()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    CreateDirectoryA(ASHFX_TEST_TMP, nullptr);
    // Wine hands out the same few process ids run after run: the start time makes the name new.
    static const std::string run = [] {
        LARGE_INTEGER t;
        QueryPerformanceCounter(&t);
        return std::to_string(GetCurrentProcessId()) + "-" + std::to_string(t.QuadPart);
    }();
    std::string dir = std::string(ASHFX_TEST_TMP) + "\\" + run;
    for (char& c : dir)
        if (c == '/') c = '\\';  // the platform's own separator throughout
    CreateDirectoryA(dir.c_str(), nullptr);
    if (info) {
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/' || c == '\\') c = '_';
        dir += "\\" + name;
        CreateDirectoryA(dir.c_str(), nullptr);
    }
    return dir;
}

std::string ScratchPath(const std::string& name)
{
    return ScratchDir() + "\\" + name;
}

std::string DataPath(const std::string& name)
{
    return std::string(ASHFX_TEST_DATA) + "/" + name;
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

// Windows has no FIFOs, sockets in the file system or /dev: a named pipe with a server that
// never writes, a directory, and the NUL device stand for what is not a regular file. The pipe's
// server handles stay open for the rest of the test program.
std::vector<SpecialPath> MakeSpecialPaths(const std::string& name)
{
    std::vector<SpecialPath> out;
    std::string base = ScratchDir();
    static int pipes = 0;
    std::string pipe = "\\\\.\\pipe\\ashfx-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(++pipes) + "-" + name;
    HANDLE server = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 4, 4096, 4096, 0,
                                     nullptr);
    EXPECT_NE(server, INVALID_HANDLE_VALUE) << pipe;
    out.push_back({"named pipe", pipe});
    std::string dir = base + "\\dir";
    CreateDirectoryA(dir.c_str(), nullptr);
    dir += "\\" + name;
    RemoveDirectoryA(dir.c_str());
    EXPECT_TRUE(CreateDirectoryA(dir.c_str(), nullptr)) << dir;
    out.push_back({"directory", dir});
    out.push_back({"NUL", "NUL"});
    return out;
}

void ExpectReturns(const std::function<void()>& fn, const std::vector<SpecialPath>& paths, const std::string& what)
{
    std::future<void> done = std::async(std::launch::async, fn);
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
        done.get();
        return;
    }
    ADD_FAILURE() << what << ": still blocked after 10 s";
    done.get();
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
