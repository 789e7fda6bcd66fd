// Helpers of the Windows tests: a fresh scratch folder per test, whole files in and out.
#pragma once
#include <string>
#include <vector>

// A new, empty folder for the calling test (below the build's test folder), with "\" at the end.
std::string W32ScratchDir();
bool W32WriteFile(const std::string& path, const std::string& bytes);
bool W32ReadFile(const std::string& path, std::string* bytes);
// Where the native build tree is ("" when the Windows build was configured without one).
std::string W32NativeBuild();
