// The command line: mode letters, xscreensaver's options with one or two dashes, and clear
// refusals of what the program can't take.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdline.h"

namespace {

// What one call of the parser gave back: its verdict, the options it filled in, and the message
// that the refusal tests search.
struct Parsed {
    bool ok;
    FXRunOptions o;
    std::string error;
};

// Calls the parser as main would, with args taken by value so that the program's name can go in
// front. env stands for the value of XSCREENSAVER_WINDOW, nullptr when it is unset. Unlike main's
// argv, the array has no null pointer after the last argument, so the parser has to go by the
// count.
Parsed Parse(std::vector<const char*> args, const char* env = nullptr)
{
    args.insert(args.begin(), "ashfx");
    Parsed p;
    p.ok = fxParseCommandLine((int)args.size(), args.data(), env, &p.o, &p.error);
    return p;
}

TEST(CmdLine, ModesAndOptionsInEveryForm)
{
    struct {
        std::vector<const char*> args;
        const char* env;
        FXRunMode mode;
        // 0 means that no window was named; it can't be mistaken for a real id, because the parser
        // refuses 0 as one.
        unsigned long window;
        // True only for rows that give -root or --root; an id from the environment alone selects
        // the same mode but leaves this false.
        bool root;
    } cases[] = {
        {{}, nullptr, FX_RUN_SETTINGS, 0, false},
        {{"c"}, nullptr, FX_RUN_SETTINGS, 0, false},
        {{"/c:1234"}, nullptr, FX_RUN_SETTINGS, 0, false},
        {{"s"}, nullptr, FX_RUN_FULLSCREEN, 0, false},
        {{"-S"}, nullptr, FX_RUN_FULLSCREEN, 0, false},
        {{"/s"}, nullptr, FX_RUN_FULLSCREEN, 0, false},
        {{"--s"}, nullptr, FX_RUN_FULLSCREEN, 0, false},
        {{"a"}, nullptr, FX_RUN_PASSWORD, 0, false},
        {{"p", "1234"}, nullptr, FX_RUN_PREVIEW, 1234, false},
        {{"/p", "0x2a00005"}, nullptr, FX_RUN_PREVIEW, 0x2a00005, false},
        {{"-P:77"}, nullptr, FX_RUN_PREVIEW, 77, false},
        {{"s", "p", "5"}, nullptr, FX_RUN_FULLSCREEN, 0, false},  // the first letter decides
        {{"-root"}, nullptr, FX_RUN_ADOPT, 0, true},
        {{"--root"}, nullptr, FX_RUN_ADOPT, 0, true},
        {{"--root"}, "0x400007", FX_RUN_ADOPT, 0x400007, true},  // the daemon's window wins
        {{}, "12345", FX_RUN_ADOPT, 12345, false},
        {{"-window-id", "99"}, nullptr, FX_RUN_ADOPT, 99, false},
        {{"--window-id", "0x63"}, nullptr, FX_RUN_ADOPT, 0x63, false},
        {{"--window-id=77"}, nullptr, FX_RUN_ADOPT, 77, false},
        {{"-window"}, nullptr, FX_RUN_WINDOW, 0, false},
        {{"--window"}, "12345", FX_RUN_WINDOW, 0, false},
        {{"register_scrsaver"}, nullptr, FX_RUN_REGISTER, 0, false},
        {{"/s", "register_scrsaver"}, nullptr, FX_RUN_REGISTER, 0, false},
        {{"--help"}, nullptr, FX_RUN_HELP, 0, false},
        {{"-h"}, nullptr, FX_RUN_HELP, 0, false},
    };
    for (auto& c : cases) {
        // Spells out the row as typed, environment included, so that a failure in the table can be
        // traced to its row.
        std::string what;
        for (const char* a : c.args) what += std::string(a) + " ";
        if (c.env) what += std::string("XSCREENSAVER_WINDOW=") + c.env;
        Parsed p = Parse(c.args, c.env);
        // A refused row ends the test here, since its options would mean nothing; the checks below
        // let the remaining rows run.
        ASSERT_TRUE(p.ok) << what << ": " << p.error;
        EXPECT_EQ(p.o.mode, c.mode) << what;
        EXPECT_EQ(p.o.window, c.window) << what;
        EXPECT_EQ(p.o.root, c.root) << what;
    }
}

TEST(CmdLine, FrameRateOptions)
{
    Parsed p = Parse({"-root"});
    EXPECT_DOUBLE_EQ(p.o.maxFps, FX_DEFAULT_MAX_FPS);
    EXPECT_FALSE(p.o.showFps);
    p = Parse({"--root", "--fps", "--max-fps", "60"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_TRUE(p.o.showFps);
    EXPECT_DOUBLE_EQ(p.o.maxFps, 60.0);
    p = Parse({"-root", "-max-fps=0"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_DOUBLE_EQ(p.o.maxFps, 0.0);
    p = Parse({"--root", "--delay", "20000"});  // xscreensaver's microseconds per frame
    ASSERT_TRUE(p.ok) << p.error;
    // 1,000,000 microseconds / 20,000 per frame = 50 frames per second.
    EXPECT_DOUBLE_EQ(p.o.maxFps, 50.0);
    // A delay of 0 must not reach that division; it gives the same 0 as -max-fps=0 above.
    p = Parse({"--root", "--delay", "0"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_DOUBLE_EQ(p.o.maxFps, 0.0);
    EXPECT_EQ(p.o.samples, 0);  // edge smoothing is off unless asked for
    p = Parse({"s", "--multisample", "4"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.o.samples, 4);
    EXPECT_EQ(p.o.mode, FX_RUN_FULLSCREEN);
    // -display and -visual each take the next argument as their value, while --install takes none.
    // If "default" were not consumed, it would be refused as an unknown argument, and the s after
    // it must still set the mode.
    p = Parse({"-display", ":5", "--install", "-visual", "default", "s"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.o.display, ":5");
    EXPECT_EQ(p.o.mode, FX_RUN_FULLSCREEN);
}

// "register_scrsaver" is a mode only as a whole argument.
TEST(CmdLine, TheRegisterWordCountsOnlyAsAWholeArgument)
{
    Parsed p = Parse({"/tmp/notes-about-register_scrsaver.txt"});
    EXPECT_FALSE(p.ok);
    EXPECT_NE(p.error.find("unknown argument"), std::string::npos) << p.error;
    p = Parse({"--display=:0register_scrsaver", "s"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.o.mode, FX_RUN_FULLSCREEN);
    EXPECT_EQ(p.o.display, ":0register_scrsaver");
    // As a whole argument the word wins even after s, although between mode letters the first one
    // decides.
    p = Parse({"s", "register_scrsaver"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.o.mode, FX_RUN_REGISTER);
    // The program's own name is never looked at.
    std::vector<const char*> argv = {"/opt/register_scrsaver/ashfx", "s"};
    // Calls the parser directly because Parse always supplies "ashfx" as the program's name.
    FXRunOptions o;
    std::string error;
    ASSERT_TRUE(fxParseCommandLine(2, argv.data(), nullptr, &o, &error));
    EXPECT_EQ(o.mode, FX_RUN_FULLSCREEN);
}

TEST(CmdLine, RefusalsSayWhatIsWrong)
{
    struct {
        std::vector<const char*> args;
        const char* env;
        // Only a part of the message, so the rest of its wording can change without breaking the
        // row.
        const char* says;
    } cases[] = {
        {{"--bogus"}, nullptr, "unknown option \"--bogus\""},
        {{"-shm"}, nullptr, "unknown option \"-shm\""},
        {{"hello"}, nullptr, "unknown argument \"hello\""},
        {{"p"}, nullptr, "needs the id"},
        {{"p", "0"}, nullptr, "\"0\" is not a window id"},
        {{"p", "12ab"}, nullptr, "\"12ab\" is not a window id"},
        {{"p", "0x"}, nullptr, "\"0x\" is not a window id"},
        {{"p", "99999999999"}, nullptr, "is not a window id"},
        {{"p", "-5"}, nullptr, "is not a window id"},
        {{"--window-id"}, nullptr, "needs a window id"},
        {{"--window-id", "x1"}, nullptr, "\"x1\" is not a window id"},
        {{"--root"}, "junk", "XSCREENSAVER_WINDOW=\"junk\""},
        {{"--max-fps", "fast"}, nullptr, "not \"fast\""},
        {{"--max-fps", "-3"}, nullptr, "not \"-3\""},
        {{"--delay", "1e3"}, nullptr, "not \"1e3\""},
        {{"--max-fps"}, nullptr, "needs a number"},
        {{"--multisample", "17"}, nullptr, "not \"17\""},
        {{"--multisample", "four"}, nullptr, "not \"four\""},
        {{"--multisample"}, nullptr, "needs a number"},
    };
    for (auto& c : cases) {
        Parsed p = Parse(c.args, c.env);
        // The label reads args[0], so each row needs at least one argument.
        EXPECT_FALSE(p.ok) << c.args[0];
        EXPECT_NE(p.error.find(c.says), std::string::npos) << c.args[0] << ": " << p.error;
    }
}

TEST(CmdLine, WindowIds)
{
    unsigned long id = 0;
    EXPECT_TRUE(fxParseWindowId("4194311", &id));
    EXPECT_EQ(id, 4194311ul);
    EXPECT_TRUE(fxParseWindowId("0X1F", &id));
    EXPECT_EQ(id, 31ul);
    // The largest 32-bit value is accepted and 4294967296, one more, is refused below. Where
    // unsigned long has 64 bits both would fit, so the parser needs a limit of its own.
    EXPECT_TRUE(fxParseWindowId("4294967295", &id));
    // strtoul would skip the leading blank, accept the plus sign and stop quietly at the trailing
    // blank, so these rows hold the parser to digits alone. The vector's type is spelled out
    // because a bare list mixing strings and nullptr has no deducible type.
    for (const char* bad :
         std::vector<const char*>{"", "0", "0x0", "4294967296", " 12", "12 ", "+12", "0x-1", nullptr})
        EXPECT_FALSE(fxParseWindowId(bad, &id)) << (bad ? bad : "(null)");
}

}  // namespace
