// The Windows host's command line: the platform's switches in every form it writes them, the
// first switch deciding, and the installation word only as a whole argument.
#include <gtest/gtest.h>

#include <vector>

#include "hostmode.h"

namespace {

FXHostMode ParseMode(std::vector<const char*> args, const char* program = "C:\\Windows\\System32\\ashfx.scr")
{
    args.insert(args.begin(), program);
    return fxParseHostMode((int)args.size(), args.data());
}

TEST(HostMode, SwitchesInEveryForm)
{
    struct {
        std::vector<const char*> args;
        FXHostModeKind kind;
        unsigned long long window;
        bool install;
    } cases[] = {
        {{}, FX_HOST_SETTINGS, 0, false},  // no argument: settings
        {{"/c"}, FX_HOST_SETTINGS, 0, false},
        {{"/C:3412"}, FX_HOST_SETTINGS, 3412, false},
        {{"-c:0x1a2b"}, FX_HOST_SETTINGS, 0x1a2b, false},
        {{"/c", "65552"}, FX_HOST_SETTINGS, 65552, false},
        {{"/s"}, FX_HOST_FULLSCREEN, 0, false},
        {{"/S"}, FX_HOST_FULLSCREEN, 0, false},
        {{"-s"}, FX_HOST_FULLSCREEN, 0, false},
        {{"s"}, FX_HOST_FULLSCREEN, 0, false},
        {{"/s", "123"}, FX_HOST_FULLSCREEN, 0, false},  // full screen has no parent
        {{"/p", "131170"}, FX_HOST_PREVIEW, 131170, false},
        {{"/P:131170"}, FX_HOST_PREVIEW, 131170, false},
        {{"-p", "131170"}, FX_HOST_PREVIEW, 131170, false},
        {{"/p131170"}, FX_HOST_PREVIEW, 131170, false},
        {{"/p", "0x20062"}, FX_HOST_PREVIEW, 0x20062, false},
        {{"/p"}, FX_HOST_PREVIEW, 0, false},            // no parent: the host starts nothing
        {{"/p", "0"}, FX_HOST_PREVIEW, 0, false},
        {{"/p", "window"}, FX_HOST_PREVIEW, 0, false},
        {{"/p:12x"}, FX_HOST_PREVIEW, 0, false},
        {{"/p", "99999999999999999999999"}, FX_HOST_PREVIEW, 0, false},  // beyond 64 bits
        {{"/a"}, FX_HOST_PASSWORD, 0, false},
        {{"-A", "1234"}, FX_HOST_PASSWORD, 1234, false},
        // The first switch decides; a later preview takes its handle along.
        {{"/s", "/p", "5"}, FX_HOST_FULLSCREEN, 0, false},
        {{"/p", "5", "/s"}, FX_HOST_PREVIEW, 5, false},
        {{"/c", "/s"}, FX_HOST_SETTINGS, 0, false},
        // Words that merely begin with a letter of a switch are no switches.
        {{"screen", "/s"}, FX_HOST_FULLSCREEN, 0, false},
        {{"/start"}, FX_HOST_SETTINGS, 0, false},
        {{"-config"}, FX_HOST_SETTINGS, 0, false},
        {{"/x", "/q"}, FX_HOST_SETTINGS, 0, false},
        {{"/"}, FX_HOST_SETTINGS, 0, false},
        {{""}, FX_HOST_SETTINGS, 0, false},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const char* a : c.args) shown += std::string(" [") + a + "]";
        FXHostMode m = ParseMode(c.args);
        EXPECT_EQ(m.kind, c.kind) << shown;
        EXPECT_EQ(m.window, c.window) << shown;
        EXPECT_EQ(m.install, c.install) << shown;
    }
}

TEST(HostMode, InstallationWordOnlyAsWholeArgument)
{
    struct {
        std::vector<const char*> args;
        const char* program;
        FXHostModeKind kind;
        bool install;
    } cases[] = {
        // The word counts as full screen (the host's first letter in it is "s") and installs.
        {{"register_scrsaver"}, nullptr, FX_HOST_FULLSCREEN, true},
        {{"/s", "register_scrsaver"}, nullptr, FX_HOST_FULLSCREEN, true},
        // A switch before it decides the mode; the request stays, but no window asks for it.
        {{"/c", "register_scrsaver"}, nullptr, FX_HOST_SETTINGS, true},
        {{"/p", "77", "register_scrsaver"}, nullptr, FX_HOST_PREVIEW, true},
        // Never part of a longer argument, never another case, never the program's own path.
        {{"C:\\notes\\register_scrsaver.txt"}, nullptr, FX_HOST_SETTINGS, false},
        {{"/s", "xregister_scrsaver"}, nullptr, FX_HOST_FULLSCREEN, false},
        {{"register_scrsaver2"}, nullptr, FX_HOST_SETTINGS, false},
        {{"REGISTER_SCRSAVER"}, nullptr, FX_HOST_SETTINGS, false},
        {{"/s"}, "C:\\register_scrsaver\\ashfx.scr", FX_HOST_FULLSCREEN, false},
        {{}, "register_scrsaver", FX_HOST_SETTINGS, false},
    };
    for (const auto& c : cases) {
        std::string shown = c.program ? std::string(c.program) : "";
        for (const char* a : c.args) shown += std::string(" [") + a + "]";
        FXHostMode m = c.program ? ParseMode(c.args, c.program) : ParseMode(c.args);
        EXPECT_EQ(m.kind, c.kind) << shown;
        EXPECT_EQ(m.install, c.install) << shown;
    }
}

TEST(HostMode, WindowHandles)
{
    struct {
        const char* text;
        bool ok;
        unsigned long long value;
    } cases[] = {
        {"1", true, 1},
        {"131170", true, 131170},
        {"4294967295", true, 4294967295ull},
        {"18446744073709551615", true, 18446744073709551615ull},
        {"18446744073709551616", false, 0},
        {"0x7fffFFFF", true, 0x7fffffffull},
        {"0xffffffffffffffff", true, ~0ull},
        {"0x1ffffffffffffffff", false, 0},
        {"0", false, 0},
        {"0x0", false, 0},
        {"0x", false, 0},
        {"", false, 0},
        {"-5", false, 0},
        {"+5", false, 0},
        {" 5", false, 0},
        {"5 ", false, 0},
        {"12ab", false, 0},
    };
    for (const auto& c : cases) {
        unsigned long long v = 0;
        EXPECT_EQ(fxParseHostWindow(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_FALSE(fxParseHostWindow(nullptr, nullptr));
}

}  // namespace
