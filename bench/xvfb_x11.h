// What the benchmarks that run programs on an X server of their own share: the clock, whole-file
// reads, and an Xvfb started on a display it picks itself (-displayfd, as scripts/xvfb.sh does).
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fxbench {

inline double Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

inline void Sleep(double s)
{
    timespec ts{(time_t)s, (long)((s - (time_t)s) * 1e9)};
    nanosleep(&ts, nullptr);
}

inline std::string Read(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// /usr/bin/Xvfb -displayfd 3 args..., its output in the file out. The server names its display
// on descriptor 3 once it listens: its pid, with *display (":N"), or 0 when it has not named one
// within 30 s (the server is then killed).
inline pid_t StartXvfb(const std::vector<std::string>& args, const std::string& out, std::string* display)
{
    display->clear();
    int fds[2];
    if (pipe(fds) != 0) return 0;
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        close(fds[0]);
        dup2(fds[1], 3);
        std::vector<std::string> argv = {"/usr/bin/Xvfb", "-displayfd", "3"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> v;
        for (const std::string& a : argv) v.push_back((char*)a.c_str());
        v.push_back(nullptr);
        execv(v[0], v.data());
        _exit(127);
    }
    close(fds[1]);
    char buf[32] = {0};
    size_t n = 0;
    double until = Now() + 30;
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    while (pid > 0 && Now() < until && (n == 0 || buf[n - 1] != '\n') && n < sizeof(buf) - 1) {
        ssize_t k = read(fds[0], buf + n, sizeof(buf) - 1 - n);
        if (k == 0) break;  // the server ended
        if (k > 0)
            n += (size_t)k;
        else
            Sleep(0.02);
    }
    close(fds[0]);
    if (pid > 0 && n > 0 && buf[n - 1] == '\n') {
        *display = ":" + std::string(buf, strcspn(buf, "\n"));
        return pid;
    }
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return 0;
}

// SIGTERM, and SIGKILL when the server has not ended within 5 s; waited for.
inline void StopXvfb(pid_t pid)
{
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    double until = Now() + 5;
    while (waitpid(pid, nullptr, WNOHANG) != pid) {
        if (Now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        Sleep(0.01);
    }
}

}  // namespace fxbench
