// Helpers of the Windows tests.
#include "w32_testutil.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>

// Gives a Windows test a folder emptied of what an earlier run left, and moves whole files in and
// out as raw bytes. W32ScratchDir names the folder after the running test and has localRemoveTree
// empty it by recursion. That removal needs a path ending in a backslash, since it appends names
// straight to it.
static void localRemoveTree(const std::string& dir)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = fd.cFileName;
            if (name == "." || name == "..") continue;
            std::string p = dir + name;
            if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                localRemoveTree(p + "\\");
                RemoveDirectoryA(p.c_str());
            } else if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                // A directory that is a reparse point, such as a junction, is removed as a link
                // without descending, so the files it leads to stay.
                RemoveDirectoryA(p.c_str());
            } else {
                // DeleteFileA refuses a read-only file, so the attributes are reset first.
                SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(p.c_str());
            }
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
}

std::string W32ScratchDir()
{
    const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = t ? std::string(t->test_suite_name()) + "." + t->name() : "scratch";
    for (char& c : name)
        if (c == '/' || c == '\\') c = '_';
    std::string dir = std::string(ASHFX_W32_TEST_TMP) + "\\" + name + "\\";
    for (char& c : dir)
        if (c == '/') c = '\\';
    CreateDirectoryA(ASHFX_W32_TEST_TMP, nullptr);
    localRemoveTree(dir);
    // localRemoveTree keeps the folder itself, so on a repeat run this call fails because it
    // exists, which is ignored.
    CreateDirectoryA(dir.substr(0, dir.size() - 1).c_str(), nullptr);
    return dir;
}

bool W32WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so the file is closed even after a short write, and a failed final flush
    // counts too.
    return std::fclose(f) == 0 && ok;
}

bool W32ReadFile(const std::string& path, std::string* bytes)
{
    bytes->clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes->append(buf, n);
    std::fclose(f);
    return true;
}

std::string W32NativeBuild()
{
    return ASHFX_NATIVE_BUILD;
}
