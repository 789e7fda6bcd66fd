// Scratch files, fixtures, record building and the per-test trace log shared by the tests.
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

#include "base/trace.h"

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

std::string ScratchPath(const std::string& name)
{
    return ScratchDir() + "/" + name;
}

std::string DataPath(const std::string& name)
{
    return std::string(ASHFX_TEST_DATA) + "/" + name;
}

std::string PicturePath(const std::string& name)
{
    return std::string(ASHFX_TEST_PICTURES) + "/" + name + ".png";
}

void PutInt(Bytes& b, int v)
{
    unsigned u = static_cast<unsigned>(v);
    for (int i = 0; i < 4; i++) b.push_back(static_cast<unsigned char>(u >> (8 * i)));
}

void PutFloat(Bytes& b, float v)
{
    unsigned u;
    std::memcpy(&u, &v, 4);
    PutInt(b, static_cast<int>(u));
}

void PutStr(Bytes& b, const std::string& s)
{
    PutInt(b, static_cast<int>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}

void Expect4(const float* got, float a, float b, float c, float d, const std::string& what)
{
    EXPECT_FLOAT_EQ(got[0], a) << what;
    EXPECT_FLOAT_EQ(got[1], b) << what;
    EXPECT_FLOAT_EQ(got[2], c) << what;
    EXPECT_FLOAT_EQ(got[3], d) << what;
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

TraceLog::TraceLog() : path(ScratchPath("ashfx.log"))
{
    EXPECT_TRUE(fxOpenTraces(path.c_str()));
}

TraceLog::~TraceLog()
{
    fxCloseTraces();
}

std::string TraceLog::Text()
{
    fxCloseTraces();
    Bytes b = ReadFile(path);
    return std::string(b.begin(), b.end());
}

int TraceLog::Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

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
