// The trace log: banners, line prefixes, continuation, errors, the cut and concurrent writers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/other.h"
#include "base/thread.h"
#include "base/trace.h"
#include "testutil.h"

namespace {

// Both banners and the notice of a refused second open are framed by this rule, and
// ExactFileContents compares the whole file, so its length has to match the log's byte for byte.
const std::string kDashes(48, '-');

// Reads the whole file back as one string, so a test can compare a complete log, line ends
// included, instead of searching in it.
std::string Slurp(const std::string& path)
{
    std::vector<unsigned char> b = fxtest::ReadFile(path);
    return std::string(b.begin(), b.end());
}

// The log repeats the path exactly as it was passed to fxOpenTraces, so a test must build the
// banner from the same string it opened with.
std::string OpenBanner(const std::string& path)
{
    return kDashes + "\n fxOpenTraces (filename:" + path + ")\n" + kDashes + "\n\n";
}

// Starts with a line end of its own, which puts a blank line between the last message and the
// rule. It is built from kDashes at start-up and must stay below it, since globals of one source
// file are initialised in order of definition.
const std::string kCloseBanner = "\n" + kDashes + "\n end of traces\n" + kDashes + "\n\n";

// A tick source the tests steer through a variable: ctx points to a count of milliseconds, so
// 1234567 shows up in the log as "[1234.567]". The variable must live until the source is
// replaced, which is why its users end with fxSetTickSource(nullptr, nullptr).
unsigned int TraceTicks(void* ctx)
{
    return *static_cast<unsigned int*>(ctx);
}

// One buffer serves every call of MyPrefix, so a result holds only until the next call unless it
// is copied into a string. Eight hex digits, a colon, a space and the terminator take 11 of the 32
// bytes.
char ThreadPrefix[32];
// Builds the prefix from the id of the calling thread, so it matches only lines logged by that
// same thread. The id is padded with zeros to eight digits.
const char* MyPrefix()
{
    std::snprintf(ThreadPrefix, sizeof(ThreadPrefix), "%08x: ", fxGetCurrentThreadId());
    return ThreadPrefix;
}

TEST(Trace, ClosedLogWritesNothing)
{
    EXPECT_FALSE(fxTracesOpened());
    trc("x\n");
    trc1("y\n");
    err("z\n");
    fxCloseTraces();
    EXPECT_FALSE(fxTracesOpened());
    // An open that fails must leave the closed state as it was, so the trace call after it has
    // nowhere to write either.
    EXPECT_FALSE(fxOpenTraces(fxtest::ScratchPath("no/such/dir/ashfx.log").c_str()));
    EXPECT_FALSE(fxTracesOpened());
    trc("still nothing\n");
}

// The last error of each thread is kept without a log and read back without its line end;
// trace lines leave it alone, a clear empties it, and each thread has its own.
TEST(Trace, LastErrorIsKeptPerThreadWithOrWithoutALog)
{
    ASSERT_FALSE(fxTracesOpened());
    // The last error outlives the test that caused it, so one left on this thread by an earlier
    // test has to be cleared before the empty string can be expected.
    fxClearLastError();
    EXPECT_STREQ(fxLastError(), "");
    err("no log, error %d\n", 1);
    EXPECT_STREQ(fxLastError(), "no log, error 1");
    trc("a trace line\n");
    trc1("and a continuation\n");
    EXPECT_STREQ(fxLastError(), "no log, error 1") << "only errors are kept";
    err("without a line end");
    EXPECT_STREQ(fxLastError(), "without a line end");

    std::string other = "unset";
    // The new thread first reads its own last error, which must be empty although the main thread
    // has one, and then sets another. Both land in one string, "" + "|" + "the other thread's",
    // which is read only after the join, so the two threads never touch it at once.
    std::thread t([&] {
        std::string before = fxLastError();
        err("the other thread's\n");
        other = before + "|" + fxLastError();
    });
    t.join();
    EXPECT_EQ(other, "|the other thread's");
    EXPECT_STREQ(fxLastError(), "without a line end");

    const std::string path = fxtest::ScratchPath("ashfx.log");
    ASSERT_TRUE(fxOpenTraces(path.c_str()));
    // The stored error is the formatted text without its line end, while the log keeps the line
    // end. Closing the log does not clear the error.
    err("with the log %s\n", "open");
    fxCloseTraces();
    EXPECT_STREQ(fxLastError(), "with the log open");
    EXPECT_NE(Slurp(path).find("with the log open\n"), std::string::npos);

    // With its line end the message is 5001 characters long. The cut at 4096 removes the line end
    // along with the surplus, so exactly 4096 x's remain.
    const std::string longText(5000, 'x');
    err("%s\n", longText.c_str());
    EXPECT_EQ(std::string(fxLastError()), std::string(4096, 'x')) << "cut like a log line";
    fxClearLastError();
    EXPECT_STREQ(fxLastError(), "");
}

TEST(Trace, ExactFileContents)
{
    std::string path = fxtest::ScratchPath("ashfx.log");
    unsigned int ticks = 1234567;
    fxSetTickSource(TraceTicks, &ticks);
    ASSERT_TRUE(fxOpenTraces(path.c_str()));
    EXPECT_TRUE(fxTracesOpened());
    // Taken on the thread that writes the lines below, and copied into a string because MyPrefix
    // reuses its buffer.
    std::string pre = MyPrefix();
    trc("hello %d\n", 5);
    // trc starts a line with the thread id and the time, whereas trc1 adds bare text. The two
    // calls therefore give one line with one prefix.
    trc("part one, ");
    trc1("part %s\n", "two");
    ticks = 0xFFFFFFFFu;  // 4294967.295 s, rounded to single precision
    err("bad %s\n", "thing");
    std::string second = fxtest::ScratchPath("other.log");
    // Only one log can be open at a time. The refused open returns false, leaves the first log
    // open and writes its notice there without thread id or time.
    EXPECT_FALSE(fxOpenTraces(second.c_str()));
    EXPECT_TRUE(fxTracesOpened());
    ticks = 0;
    trc("after\n");
    fxCloseTraces();
    EXPECT_FALSE(fxTracesOpened());
    // Closing twice must add nothing: the expected text holds a single closing banner, and the
    // line traced afterwards is dropped.
    fxCloseTraces();
    trc("dropped\n");
    // ticks is a local variable, so the source pointing to it must be removed before the test
    // returns.
    fxSetTickSource(nullptr, nullptr);

    // Floats between 2^22 and 2^23 are 0.5 apart, so 4294967.295 is stored as 4294967.5 and
    // printed as 4294967.500. The error mark stands before the thread id, not after the time.
    std::string want = OpenBanner(path) + pre + "[1234.567] hello 5\n" + pre +
                       "[1234.567] part one, part two\n" + "#ERROR: " + pre + "[4294967.500] bad thing\n" +
                       kDashes + "\nfxOpenTraces - attempt to open another traces\n" +
                       "               (filename:" + second + ")\n" + kDashes + "\n\n" + pre +
                       "[0.000] after\n" + kCloseBanner;
    EXPECT_EQ(Slurp(path), want);
    EXPECT_TRUE(fxtest::ReadFile(second).empty());  // the second log was never created
}

TEST(Trace, ReopenTruncatesAndLongMessagesAreCut)
{
    std::string path = fxtest::ScratchPath("cut.log");
    ASSERT_TRUE(fxOpenTraces(path.c_str()));
    trc("first run\n");
    fxCloseTraces();
    // The second open of the same path starts from an empty file, so "first run" and its banners
    // do not appear in the expected text.
    ASSERT_TRUE(fxOpenTraces(path.c_str()));
    std::string longText(5000, 'a');
    // The line end is the 5001st character and falls to the cut at 4096, so the b's follow the a's
    // directly on the same line.
    trc1("%s\n", longText.c_str());
    // Exactly 4096 characters still pass whole. The bar written next shows where they end, and
    // trc1 keeps prefixes out of the comparison.
    trc1("%s", std::string(4096, 'b').c_str());
    trc1("|\n");
    fxCloseTraces();
    std::string want =
        OpenBanner(path) + std::string(4096, 'a') + std::string(4096, 'b') + "|\n" + kCloseBanner;
    EXPECT_EQ(Slurp(path), want);
}

TEST(Trace, ErrmsgGoesToStandardErrorAndTheLog)
{
    testing::internal::CaptureStderr();
    // The message has no line end, yet standard error gets one. The call further down brings its
    // own, and it must not be doubled.
    EXPECT_EQ(errmsg("closed %d", 1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: closed 1\n");
    EXPECT_STREQ(fxLastError(), "closed 1") << "a message is an error too";

    std::string path = fxtest::ScratchPath("errmsg.log");
    unsigned int ticks = 2000;
    fxSetTickSource(TraceTicks, &ticks);
    ASSERT_TRUE(fxOpenTraces(path.c_str()));
    testing::internal::CaptureStderr();
    // With a log open the message goes two ways: as "Error: " on standard error and as an ordinary
    // "#ERROR: " line, with thread id and time, in the log.
    errmsg("open %s\n", "log");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: open log\n");
    fxCloseTraces();
    fxSetTickSource(nullptr, nullptr);
    EXPECT_EQ(Slurp(path), OpenBanner(path) + "#ERROR: " + MyPrefix() + "[2.000] open log\n" + kCloseBanner);
}

// Body of each writer thread. p points to the thread's tag, which must stay valid until the thread
// ends. The tag also picks the filler letter (0 gives a's, 2 gives c's), so text from two threads
// mixed within a line would show.
void LogMany(void* p)
{
    int tag = *static_cast<int*>(p);
    for (int i = 0; i < 400; i++) {
        // Every third line is an error, so both kinds of call compete for the log, and the reader
        // can tell from the line number alone which kind to expect.
        if (i % 3 == 0)
            err("thread %d line %d %s\n", tag, i, std::string(200, 'a' + tag).c_str());
        else
            trc("thread %d line %d %s\n", tag, i, std::string(200, 'a' + tag).c_str());
    }
}

TEST(Trace, ConcurrentWritersProduceWholeLines)
{
    std::string path = fxtest::ScratchPath("threads.log");
    ASSERT_TRUE(fxOpenTraces(path.c_str()));
    int tags[3] = {0, 1, 2};
    FXTHREAD ts[3];
    // Each thread gets the address of its own array element. Passing &k would let the threads read
    // a value the loop is still changing.
    for (int k = 0; k < 3; k++) ts[k] = fxCreateThread(LogMany, &tags[k]);
    // All writers must have finished before the log is closed, otherwise late lines would be
    // dropped and the count of 1200 missed.
    for (FXTHREAD t : ts) EXPECT_TRUE(fxWaitThread(t, 100000.0));
    for (FXTHREAD t : ts) fxDestroyThread(t);
    fxCloseTraces();

    std::string text = Slurp(path);
    // The opening banner is checked and then cut off, because its filename line would not fit the
    // pattern used for the remaining lines.
    ASSERT_EQ(text.compare(0, OpenBanner(path).size(), OpenBanner(path)), 0);
    std::istringstream in(text.substr(OpenBanner(path).size()));
    std::map<int, std::string> idOfTag;
    std::map<int, int> nextLine;
    double lastTime = 0;
    int lines = 0;
    std::string s;
    while (std::getline(in, s)) {
        // Skips the closing banner. No traced line is lost this way, since each begins with a hex
        // digit or '#'.
        if (s.empty() || s[0] == '-' || s == " end of traces") continue;
        bool isErr = s.compare(0, 8, "#ERROR: ") == 0;
        std::string body = isErr ? s.substr(8) : s;
        char id[9] = {0}, payload[256] = {0};
        double t = 0;
        int tag = -1, n = -1, used = 0;
        // The widths 8 and 255 leave room for the terminators in id and payload. %n is not counted
        // in the result, hence 5 and not 6; it stores how far the scan got, and the next check
        // compares that with the line's length to catch anything glued on behind.
        ASSERT_EQ(std::sscanf(body.c_str(), "%8[0-9a-f]: [%lf] thread %d line %d %255[a-z]%n", id, &t, &tag,
                              &n, payload, &used),
                  5)
            << s;
        EXPECT_EQ(static_cast<size_t>(used), body.size()) << s;
        EXPECT_EQ(std::strlen(id), 8u);
        EXPECT_EQ(body[body.find("] ") - 4], '.') << s;  // three decimals
        EXPECT_EQ(isErr, n % 3 == 0);
        EXPECT_EQ(std::string(payload), std::string(200, 'a' + tag));
        // The first line seen of a tag fixes the thread id that its later lines must repeat.
        if (!idOfTag.count(tag)) idOfTag[tag] = id;
        EXPECT_EQ(idOfTag[tag], std::string(id));  // one id per thread
        EXPECT_EQ(nextLine[tag], n);               // each thread's lines in its own order
        nextLine[tag] = n + 1;
        EXPECT_GE(t, lastTime - 0.5);  // file order is time order (single-precision rounding aside)
        lastTime = t;
        lines++;
    }
    EXPECT_EQ(lines, 1200);
    EXPECT_EQ(idOfTag.size(), 3u);
    EXPECT_NE(idOfTag[0], idOfTag[1]);
    EXPECT_NE(idOfTag[1], idOfTag[2]);
}

// The log is never written through a link or into a file that is not the user's own regular
// file: each such path is refused (false, no log, the reason on standard error) and the file
// it names keeps every byte. A file of the user's own is emptied and written; a new one is
// private (0600).
TEST(Trace, TheLogIsNeverWrittenThroughALinkOrIntoAFileNotOurs)
{
    const std::string dir = fxtest::ScratchDir();
    const std::string victim = dir + "/victim.bashrc";
    const std::string content = "# victim's settings\nexport PATH=$PATH:~/bin\n";
    ASSERT_TRUE(fxtest::WriteFile(victim, content.data(), content.size()));
    // Only root may give a file away, so the case of another user's file can be planted only then.
    const bool asRoot = geteuid() == 0;
    // Each case plants something at the log's path, with plant returning whether that worked, and
    // names the words the refusal must contain. std::function gives the differing lambdas one
    // type; they capture locals by reference, which outlive the loop.
    struct {
        const char* what;
        std::function<bool(const std::string&)> plant;
        const char* said;
    } cases[] = {
        {"a symbolic link to a file", [&](const std::string& p) { return symlink(victim.c_str(), p.c_str()) == 0; },
         "symbolic link"},
        {"a dangling symbolic link",
         [&](const std::string& p) { return symlink((dir + "/created-through-link").c_str(), p.c_str()) == 0; },
         "symbolic link"},
        {"a hard link", [&](const std::string& p) { return link(victim.c_str(), p.c_str()) == 0; }, "hard links"},
        {"a FIFO", [&](const std::string& p) { return mkfifo(p.c_str(), 0666) == 0; }, "FIFO"},
        {"a directory", [&](const std::string& p) { return mkdir(p.c_str(), 0777) == 0; }, "directory"},
        {"another user's file",
         [&](const std::string& p) {
             return asRoot && fxtest::WriteFile(p, content.data(), content.size()) && chown(p.c_str(), 1235, 1235) == 0;
         },
         "another user"},
    };
    int n = 0;
    for (auto& c : cases) {
        const std::string path = dir + "/case" + std::to_string(n++) + ".log";
        // When not running as root, a case that can't be set up is reported and passed over. As
        // root it fails the test.
        if (!c.plant(path)) {
            ASSERT_FALSE(asRoot) << c.what;
            std::cout << "[  SKIPPED ] " << c.what << ": only root can give a file to another user\n";
            continue;
        }
        testing::internal::CaptureStderr();
        // The FIFO makes returning a condition of its own: an ordinary open for writing waits
        // there until somebody opens the other end for reading.
        fxtest::ExpectReturns([&] { EXPECT_FALSE(fxOpenTraces(path.c_str())) << c.what; }, {}, c.what);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(fxTracesOpened());
        EXPECT_NE(said.find("no trace log this run"), std::string::npos) << c.what << ": " << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << c.what << ": " << said;
        EXPECT_NE(said.find(path), std::string::npos) << c.what << ": " << said;
        EXPECT_EQ(Slurp(victim), content) << c.what;
        struct stat st;
        // lstat does not follow links, so it fails only if nothing at all stands under that name,
        // which shows that the dangling link did not get its target created.
        EXPECT_NE(lstat((dir + "/created-through-link").c_str(), &st), 0) << c.what;
        if (std::string(c.what) == "another user's file") {
            EXPECT_EQ(Slurp(path), content);
        }
        trc("nothing\n");
    }
    // The user's own file: emptied only now, and written.
    const std::string own = dir + "/own.log";
    // The file starts with other content, so finding the banner at its very beginning proves that
    // the old bytes were removed.
    ASSERT_TRUE(fxtest::WriteFile(own, content.data(), content.size()));
    ASSERT_TRUE(fxOpenTraces(own.c_str()));
    trc1("fresh\n");
    fxCloseTraces();
    EXPECT_EQ(Slurp(own), OpenBanner(own) + "fresh\n" + kCloseBanner);
    const std::string fresh = dir + "/fresh.log";
    ASSERT_TRUE(fxOpenTraces(fresh.c_str()));
    fxCloseTraces();
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    // st_mode also carries the file type, which the mask removes before the permissions are
    // compared.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A full file system: a log whose first lines can't be written is no log, said on standard
// error; one that fills up later says so once on standard error instead of going quiet.
TEST(Trace, AFullFileSystemIsSaidOnStandardError)
{
    const std::string dir = fxtest::ScratchPath("full"), err = fxtest::ScratchPath("stderr.txt");
    std::string why;
    // A negative result means the full file system could not be set up, with the reason in why.
    // Otherwise it is the callback's own result, where 0 stands for a refused open.
    int r = fxtest::InFullTmpfs(dir, 64, 0, err, [&] { return fxOpenTraces((dir + "/ashfx.log").c_str()) ? 1 : 0; },
                                &why);
    if (r < 0) GTEST_SKIP() << why;
    EXPECT_EQ(r, 0) << "a log opened on a full file system";
    std::string said = Slurp(err);
    EXPECT_NE(said.find("its file system is full; no trace log this run"), std::string::npos) << said;

    // This time the open has to succeed, since a refusal returns 2. The 200 lines carry over
    // 20,000 bytes, so the space runs out while the log is in use.
    r = fxtest::InFullTmpfs(dir, 64, 4, err,
                            [&] {
                                if (!fxOpenTraces((dir + "/ashfx.log").c_str())) return 2;
                                for (int i = 0; i < 200; i++) trc("line %d %s\n", i, std::string(100, 'x').c_str());
                                fxCloseTraces();
                                return 0;
                            },
                            &why);
    ASSERT_EQ(r, 0) << Slurp(err);
    said = Slurp(err);
    // Many lines fail after the first, but only one message may appear.
    EXPECT_EQ(fxtest::TraceLog::Count(said, "can't write"), 1) << said;
    EXPECT_NE(said.find("lines are missing from it"), std::string::npos) << said;
}

}  // namespace
