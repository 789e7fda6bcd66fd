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

bool WriteFile(const std::string& path, const void* bytes, size_t size);
bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);
std::vector<unsigned char> ReadFile(const std::string& path);

}  // namespace fxtest
