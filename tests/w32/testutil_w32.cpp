// Scratch directories, special files and blocking checks for the tests run under Wine (the
// shared helpers of testutil.h; the neutral ones are in testutil.cpp).
#include "testutil.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <future>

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

}  // namespace fxtest
