// The shell's close decision on a simulated clock: the 4-second guard counted from the end of
// set-up, the keyboard and the preview closing at once, requests during set-up dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/other.h"
#include "shell.h"

namespace {

unsigned int gTicks = 0;
unsigned int localTicks(void*)
{
    return gTicks;
}

std::vector<std::string> gCalls;
unsigned gSetupMs = 0;  // how long the simulated set-up takes
bool gCloseDuringSetup = false;
long gCloseDuringSetupResult = -99;

long localDef(void* window, unsigned message, unsigned long, long)
{
    if (message == FX_WM_CLOSE) gCalls.push_back("def:close");
    return message == FX_WM_CLOSE ? 7 : 0;
}

void localInit(void* window, bool preview)
{
    gCalls.push_back(preview ? "init:preview" : "init:full");
    if (gCloseDuringSetup) gCloseDuringSetupResult = ScreenSaverProc(window, FX_WM_CLOSE, 0, 0);
    gTicks += gSetupMs;
}

void localDestroy()
{
    gCalls.push_back("destroy");
}

bool gRegistered = false;
void localRegister(void*)
{
    gRegistered = true;
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gTicks = 100000;
        gCalls.clear();
        gSetupMs = 0;
        gCloseDuringSetup = false;
        gRegistered = false;
        fxSetTickSource(localTicks, nullptr);
        fxShellReset();
        fxShellSetScene(localInit, localDestroy);
        fxShellSetRegister(localRegister);
        fxShellSetHost(localDef, 0, "ashfx s");
    }
    void TearDown() override
    {
        fxSetTickSource(nullptr, nullptr);
        fxShellSetScene(nullptr, nullptr);
        fxShellSetRegister(nullptr);
        fxShellSetHost(nullptr, 0, nullptr);
        fxShellReset();
    }
    // A close request ms milliseconds after the end of set-up: accepted (handed on)?
    bool CloseAt(unsigned ms)
    {
        gTicks = setupEnd + ms;
        size_t before = gCalls.size();
        long r = ScreenSaverProc(win, FX_WM_CLOSE, 0, 0);
        bool accepted = gCalls.size() > before && gCalls.back() == "def:close";
        EXPECT_EQ(r, accepted ? 7 : 0);
        return accepted;
    }
    void Create()
    {
        EXPECT_EQ(ScreenSaverProc(win, FX_WM_CREATE, 0, 0), 0);
        setupEnd = gTicks;
    }
    void* win = reinterpret_cast<void*>(0x1234);
    unsigned setupEnd = 0;
};

TEST_F(ShellTest, GuardCountsFromTheEndOfSetUpAndIsStrict)
{
    gSetupMs = 3000;  // a slow set-up does not shorten the guard
    Create();
    EXPECT_TRUE(fxShellStarted());
    EXPECT_DOUBLE_EQ(fxShellStartTime(), setupEnd / 1000.0);
    struct {
        unsigned ms;
        bool accepted;
    } cases[] = {{0, false}, {2000, false}, {3999, false}, {4000, false}, {4001, true}, {4500, true}};
    for (auto& c : cases) EXPECT_EQ(CloseAt(c.ms), c.accepted) << c.ms << " ms after set-up";
}

TEST_F(ShellTest, MoveAtTwoSecondsKeepsItRunningOneAtFourAndAHalfEndsIt)
{
    Create();
    EXPECT_FALSE(CloseAt(2000));
    EXPECT_TRUE(CloseAt(4500));
}

TEST_F(ShellTest, EveryKeyboardMessageClosesAtOnceAndIsNotPassedOn)
{
    const unsigned keys[] = {FX_WM_KEYDOWN,    FX_WM_KEYUP,    FX_WM_CHAR,
                             FX_WM_SYSKEYDOWN, FX_WM_SYSKEYUP, FX_WM_SYSCHAR};
    for (unsigned k : keys) {
        fxShellReset();
        gCalls.clear();
        Create();
        gTicks = setupEnd + 10;
        EXPECT_EQ(ScreenSaverProc(win, k, 65, 0), 7) << k;
        ASSERT_EQ(gCalls.size(), 2u) << k;
        EXPECT_EQ(gCalls[1], "def:close") << k;
        EXPECT_TRUE(fxShellEscapeHit());
        // After a key, any later close request is accepted too.
        EXPECT_TRUE(CloseAt(20));
    }
}

TEST_F(ShellTest, PreviewClosesAtOnceAndBuildsThePreview)
{
    fxShellSetHost(localDef, 1, "ashfx p 123");
    gCloseDuringSetup = true;
    Create();
    ASSERT_FALSE(gCalls.empty());
    EXPECT_EQ(gCalls[0], "init:preview");
    EXPECT_EQ(gCloseDuringSetupResult, 7);  // even during set-up
    EXPECT_TRUE(CloseAt(0));
}

TEST_F(ShellTest, RequestsDuringSetUpAreDropped)
{
    gCloseDuringSetup = true;
    gSetupMs = 6000;
    Create();
    EXPECT_EQ(gCloseDuringSetupResult, 0);
    EXPECT_EQ(std::count(gCalls.begin(), gCalls.end(), "def:close"), 0);
    // Without any request before set-up, the guard holds as usual afterwards.
    EXPECT_FALSE(CloseAt(1000));
    EXPECT_TRUE(CloseAt(4001));
}

TEST_F(ShellTest, DestroyTearsDownAndOtherMessagesAnswerAsTheHostExpects)
{
    Create();
    EXPECT_EQ(ScreenSaverProc(win, FX_WM_PAINT, 0, 0), 0);
    EXPECT_EQ(ScreenSaverProc(win, FX_WM_ERASEBKGND, 0, 0), 1);
    EXPECT_EQ(ScreenSaverProc(win, FX_WM_DESTROY, 0, 0), 0);
    ASSERT_EQ(gCalls.size(), 2u);
    EXPECT_EQ(gCalls[1], "destroy");
    EXPECT_FALSE(ScreenSaverConfigureDialog(nullptr, 0, 0, 0));
    EXPECT_TRUE(RegisterDialogClasses(nullptr));
}

TEST_F(ShellTest, RegisterWordInstallsFailsTheCreationAndBuildsNoScene)
{
    fxShellSetHost(localDef, 0, "/usr/libexec/xscreensaver/ashfx register_scrsaver");
    EXPECT_EQ(ScreenSaverProc(win, FX_WM_CREATE, 0, 0), -1);
    EXPECT_TRUE(gRegistered);
    EXPECT_FALSE(fxShellStarted());
    EXPECT_TRUE(gCalls.empty());  // no InitScene
    EXPECT_EQ(ScreenSaverProc(win, FX_WM_DESTROY, 0, 0), 0);
    EXPECT_EQ(gCalls, std::vector<std::string>{"destroy"});
    // The word is case-sensitive.
    fxShellReset();
    gRegistered = false;
    fxShellSetHost(localDef, 0, "ashfx REGISTER_SCRSAVER");
    EXPECT_EQ(ScreenSaverProc(win, FX_WM_CREATE, 0, 0), 0);
    EXPECT_FALSE(gRegistered);
}

// The word counts only as a whole word after the program's own: never inside a file name or
// an option value, never in the program's path, also when the host writes argv with quotes.
TEST(ShellCommandLine, OnlyTheWholeWordAfterTheProgramAsksToRegister)
{
    struct {
        std::vector<const char*> argv;
        bool asks;
    } cases[] = {
        {{"ashfx", "register_scrsaver"}, true},
        {{"/usr/libexec/xscreensaver/ashfx", "s", "register_scrsaver"}, true},
        {{"ashfx", "/tmp/notes-about-register_scrsaver.txt"}, false},
        {{"ashfx", "--display=:0register_scrsaver", "s"}, false},
        {{"/opt/register_scrsaver/ashfx", "s"}, false},
        {{"register_scrsaver", "s"}, false},  // the program itself is called so
        {{"/opt/a b/register_scrsaver", "s"}, false},
        {{"ashfx", "register_scrsaver x"}, false},  // one argument with a blank
        {{"ashfx", "\"register_scrsaver\""}, false},
        {{"ashfx", "a\\\" register_scrsaver \\\"b"}, false},
        {{"ashfx", "x\"", "register_scrsaver"}, true},
        {{"ashfx", "", "register_scrsaver"}, true},
    };
    for (auto& c : cases) {
        std::string line = fxShellCommandLine((int)c.argv.size(), c.argv.data());
        EXPECT_EQ(fxShellAsksRegister(line.c_str()), c.asks) << line;
    }
    EXPECT_TRUE(fxShellAsksRegister("ashfx register_scrsaver"));
    EXPECT_FALSE(fxShellAsksRegister("register_scrsaver"));
    EXPECT_FALSE(fxShellAsksRegister(""));
    EXPECT_FALSE(fxShellAsksRegister(nullptr));
}

}  // namespace
