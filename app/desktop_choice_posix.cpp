// The random picture from the image folder, picked by xscreensaver's own helper so that the show
// chooses as xscreensaver's image modes do (the same recursive search, filters and cache).
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "base/other.h"
#include "desktop_choice.h"

extern char** environ;

#define LOCAL_HELPER "/usr/libexec/xscreensaver/xscreensaver-getimage-file"
// The first search of a large folder fills the helper's cache; later ones are quick.
#define LOCAL_HELPER_SECONDS 10.0

std::string fxRandomImageFile(const std::string& directory, std::string* why)
{
    why->clear();
    if (access(LOCAL_HELPER, X_OK) != 0) {
        *why = LOCAL_HELPER " is not installed (package xscreensaver-data)";
        return "";
    }
    int out[2];
    if (pipe(out) != 0) {
        *why = std::string("pipe: ") + strerror(errno);
        return "";
    }
    fcntl(out[0], F_SETFD, FD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const char* argv[] = {LOCAL_HELPER, directory.c_str(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, LOCAL_HELPER, &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        *why = std::string("can't start " LOCAL_HELPER ": ") + strerror(rc);
        return "";
    }
    // One line: the file's name (at most a path's length is kept).
    std::string text;
    double until = fxGetTime() + LOCAL_HELPER_SECONDS;
    bool timedOut = false;
    for (;;) {
        double left = until - fxGetTime();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        struct pollfd p = {out[0], POLLIN, 0};
        int n = poll(&p, 1, (int)(left * 1000) + 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) continue;
        char buf[512];
        ssize_t got = read(out[0], buf, sizeof(buf));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        if (text.size() < 8192) text.append(buf, (size_t)got);
    }
    close(out[0]);
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) {
        *why = "xscreensaver-getimage-file took longer than 10 s";
        return "";
    }
    size_t nl = text.find('\n');
    if (nl != std::string::npos) text.resize(nl);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) {
        *why = "xscreensaver-getimage-file found no picture there";
        return "";
    }
    if (text.find('\0') != std::string::npos) {
        *why = "xscreensaver-getimage-file answered no file name";
        return "";
    }
    // It names files relative to the directory it searched.
    if (text[0] != '/') text = directory + (directory.empty() || directory.back() == '/' ? "" : "/") + text;
    return text;
}
