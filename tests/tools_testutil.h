// Running a tool as a user does: its exit status and what it printed.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace fxtest {

struct ToolRun {
    int status;  // the exit status; -1 when it did not exit normally
    std::string out;
};

// Runs the shell command line (add "2>&1" to catch standard error too).
inline ToolRun RunCommand(const std::string& cmd)
{
    ToolRun r{-1, ""};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

}  // namespace fxtest
