// ashfx.scr: the screen saver on Windows. Reads the host's switches from the command line and
// runs the chosen mode.
#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/other.h"
#include "host_w32.h"
#include "hostmode.h"
#include "shell.h"

// The command line as the platform splits it, each argument in UTF-8.
static std::vector<std::string> localArguments()
{
    std::vector<std::string> args;
    int n = 0;
    LPWSTR* w = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!w) return args;
    for (int i = 0; i < n; i++) {
        int bytes = WideCharToMultiByte(CP_UTF8, 0, w[i], -1, nullptr, 0, nullptr, nullptr);
        std::string s(bytes > 0 ? (size_t)bytes : 1, '\0');
        if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, w[i], -1, &s[0], bytes, nullptr, nullptr);
        s.resize(strlen(s.c_str()));
        args.push_back(s);
    }
    LocalFree(w);
    return args;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    fxHostSetStartTime(fxGetTime());
    // Pixels are pixels: the window covers the screen and the capture reads it unscaled.
    SetProcessDPIAware();
    std::vector<std::string> args = localArguments();
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    FXHostMode mode = fxParseHostMode((int)argv.size(), argv.data());
    std::string line = fxShellCommandLine((int)argv.size(), argv.data());
    return fxHostRunW32(instance, mode, line.c_str());
}
