// The manual pages render without a warning, and ashfx(6) and `ashfx --help` (its short form)
// name the same modes, options and exit statuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "cmdline.h"
#include "testutil.h"

namespace {

using fxtest::Shell;

const std::string kPage = ASHFX_SOURCE_TREE "/app/install/ashfx.6";

std::string ReadText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The page's source with troff's escaped hyphens as plain ones.
std::string PlainSource()
{
    std::string s = ReadText(kPage), plain;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '-') continue;
        plain += s[i];
    }
    return plain;
}

// The lines of one section (from ".SH NAME" to the next ".SH").
std::string Section(const std::string& page, const std::string& name)
{
    size_t a = page.find(".SH " + name + "\n");
    if (a == std::string::npos) return "";
    size_t b = page.find("\n.SH ", a + 1);
    return page.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

TEST(Manual, PagesRenderWithoutWarnings)
{
    if (system("command -v groff >/dev/null 2>&1") != 0) GTEST_SKIP() << "groff is not installed";
    for (const std::string& page : {kPage, std::string(ASHFX_SOURCE_TREE "/tools/ashfx-info.1")}) {
        EXPECT_EQ(Shell("groff -ww -man -Tutf8 -z '" + page + "'"), "0:") << page;
        std::string text = Shell("groff -man -Tutf8 -P-cbou '" + page + "'");
        EXPECT_NE(text.find("NAME"), std::string::npos) << text;
    }
}

TEST(Manual, HelpAndPageNameTheSameModesOptionsAndStatuses)
{
    const std::string page = PlainSource();
    ASSERT_FALSE(page.empty()) << kPage;
    const std::string usage = fxUsage();
    // Every option and mode that --help lists is described on the page.
    std::set<std::string> helpOptions;
    std::istringstream lines(usage);
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, 4, "  --") != 0) continue;
        std::string opt = line.substr(2, line.find(' ', 2) - 2);
        helpOptions.insert(opt);
        const std::string options = Section(page, "OPTIONS");
        EXPECT_TRUE(options.find(".B " + opt + "\n") != std::string::npos ||
                    options.find(".BI " + opt + " ") != std::string::npos)
            << opt << " is in --help but not among the page's options";
    }
    EXPECT_GE(helpOptions.size(), 8u);
    for (const char* mode : {".B s\n", ".BI p ", ".B c\n", ".B a\n", ".B register_scrsaver\n"})
        EXPECT_NE(Section(page, "MODES").find(mode), std::string::npos) << mode;
    // Every option the page describes (a tagged paragraph of its own) is in --help.
    std::istringstream options(Section(page, "OPTIONS"));
    bool tag = false;
    for (std::string line; std::getline(options, line);) {
        bool isTag = tag;
        tag = line == ".TP";
        if (!isTag || (line.compare(0, 5, ".B --") != 0 && line.compare(0, 6, ".BI --") != 0)) continue;
        std::string opt = line.substr(line.find("--"));
        opt = opt.substr(0, opt.find_first_of(" \""));
        EXPECT_TRUE(helpOptions.count(opt)) << opt << " is on the page but not in --help";
    }
    // The exit statuses: the same numbers in both.
    std::set<std::string> pageStatuses, helpStatuses;
    std::istringstream statuses(Section(page, "EXIT STATUS"));
    for (std::string line; std::getline(statuses, line);)
        if (line.size() > 3 && line.compare(0, 3, ".B ") == 0 && isdigit((unsigned char)line[3]))
            pageStatuses.insert(line.substr(3));
    size_t at = usage.find("Exit status:");
    ASSERT_NE(at, std::string::npos) << usage;
    std::string tail = usage.substr(at, usage.find(".\n", at) - at);
    for (size_t i = 0; i < tail.size(); i++)
        if (isdigit((unsigned char)tail[i]) && (i == 0 || tail[i - 1] == ' ') &&
            (i + 1 == tail.size() || tail[i + 1] == ' '))
            helpStatuses.insert(std::string(1, tail[i]));
    EXPECT_EQ(pageStatuses, helpStatuses) << tail;
    EXPECT_TRUE(pageStatuses.count("0") && pageStatuses.count("2"));
    // The files and places both speak of.
    for (const char* word : {"zelmco/Screensavers/Pyrelume", "ashfx.dat", "ashfx.log", "XDG_STATE_HOME",
                             "XDG_RUNTIME_DIR", "grabDesktopImages", "chooseRandomImages", "imageDirectory",
                             "SIGTERM", "SIGHUP", "ashfx-info"}) {
        EXPECT_NE(usage.find(word), std::string::npos) << word << " is not in --help";
        EXPECT_NE(page.find(word), std::string::npos) << word << " is not on the page";
    }
}

}  // namespace
