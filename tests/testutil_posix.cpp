// Scratch directories, special files, a full file system and blocking checks for the tests on
// POSIX (the shared helpers of testutil.h; the neutral ones are in testutil.cpp).
#include "testutil.h"

#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace fxtest {

static int localRemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    remove(path);
    return 0;
}

int InFullTmpfs(const std::string& dir, int kib, int leaveKiB, const std::string& errFile,
                const std::function<int()>& fn, std::string* why)
{
    if (geteuid() != 0) {
        *why = "needs root for a tmpfs of its own";
        return -1;
    }
    mkdir(dir.c_str(), 0755);
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        *why = "no fork";
        return -1;
    }
    if (pid == 0) {
        std::string opts = "size=" + std::to_string(kib) + "k";
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", dir.c_str(), "tmpfs", 0, opts.c_str()) != 0)
            _exit(200);
        // Fill in 4 KiB files, then give back what should stay free.
        std::vector<char> block(4096, 'f');
        int n = 0;
        for (;; n++) {
            std::string f = dir + "/fill" + std::to_string(n);
            int fd = open(f.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0) break;
            bool full = write(fd, block.data(), block.size()) != (ssize_t)block.size();
            close(fd);
            if (full) {
                unlink(f.c_str());
                break;
            }
        }
        for (int k = 0; k < leaveKiB / 4 && n - 1 - k >= 0; k++)
            unlink((dir + "/fill" + std::to_string(n - 1 - k)).c_str());
        int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) dup2(fd, 2);
        std::fflush(stderr);
        _exit(fn());
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 200) {
        *why = "no private mount namespace with a tmpfs here";
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ScratchDir()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string dir = std::string(ASHFX_TEST_TMP) + "/" + std::to_string(getpid());
    // Process ids come round again (pid_max is often 32768, and a run of the suite starts
    // thousands of processes): what an earlier process of the same id left here, in an earlier
    // run in the same tree, is removed on first use, so that every test starts from nothing.
    static std::once_flag fresh;
    std::call_once(fresh, [&] { nftw(dir.c_str(), localRemoveEntry, 16, FTW_DEPTH | FTW_PHYS); });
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

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Shell(const std::string& command)
{
    std::string out = ScratchPath("shell.txt");
    int rc = system((command + " >" + Quote(out) + " 2>&1").c_str());
    std::vector<unsigned char> text = ReadFile(out);
    return std::to_string(WEXITSTATUS(rc)) + ":" + std::string(text.begin(), text.end());
}

std::string ScratchPath(const std::string& name)
{
    return ScratchDir() + "/" + name;
}

void LetEveryoneEnter(const std::string& dir)
{
    for (std::string d = dir; d.size() > 1; d = d.substr(0, d.rfind('/'))) {
        struct stat st;
        if (stat(d.c_str(), &st) == 0 && (st.st_mode & 0755) != 0755) chmod(d.c_str(), (st.st_mode & 07777) | 0755);
    }
}

std::vector<SpecialPath> MakeSpecialPaths(const std::string& name)
{
    std::vector<SpecialPath> out;
    std::string base = ScratchDir();
    auto place = [&](const std::string& kind) {
        std::string dir = base + "/" + kind;
        mkdir(dir.c_str(), 0755);
        std::string p = dir + "/" + name;
        unlink(p.c_str());
        rmdir(p.c_str());
        return p;
    };
    std::string fifo = place("fifo");
    EXPECT_EQ(mkfifo(fifo.c_str(), 0644), 0) << fifo;
    out.push_back({"fifo", fifo});
    std::string dir = place("dir");
    EXPECT_EQ(mkdir(dir.c_str(), 0755), 0) << dir;
    out.push_back({"directory", dir});
    std::string sock = place("sock");
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    if (sock.size() < sizeof(addr.sun_path)) {  // socket paths are short; skipped when too deep
        std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
        int s = socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0) << sock;
        close(s);
        out.push_back({"socket", sock});
    }
    std::string zero = place("zero");
    EXPECT_EQ(symlink("/dev/zero", zero.c_str()), 0) << zero;
    out.push_back({"symlink to /dev/zero", zero});
    out.push_back({"/dev/null", "/dev/null"});
    return out;
}

void ExpectReturns(const std::function<void()>& fn, const std::vector<SpecialPath>& paths,
                   const std::string& what)
{
    std::future<void> done = std::async(std::launch::async, fn);
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
        done.get();
        return;
    }
    ADD_FAILURE() << what << ": still blocked after 10 s";
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        for (const SpecialPath& p : paths) {
            struct stat st;
            if (stat(p.path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) continue;
            int fd = open(p.path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
        }
    }
    done.get();
}

}  // namespace fxtest
