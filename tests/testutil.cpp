#include "testutil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace fxtest {

std::string ScratchDir()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string dir = std::string(ASHFX_TEST_TMP) + "/" + std::to_string(getpid());
    mkdir(dir.c_str(), 0755);
    if (info) {
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir += "/" + name;
        mkdir(dir.c_str(), 0755);
    }
    return dir;
}

std::string ScratchPath(const std::string& name) { return ScratchDir() + "/" + name; }

std::string DataPath(const std::string& name) { return std::string(ASHFX_TEST_DATA) + "/" + name; }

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
