// The saver's settings and installation path on Windows, against the real registry and shell
// folders under Wine: the value "path" with its 520-byte rule, a type that is not examined,
// the missing key, the trace log's place and the installed saver's path.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "register_w32.h"
#include "settings.h"

namespace {

const char* kKey = "Software\\zelmco\\Screensavers\\Pyrelume";

class SettingsW32 : public ::testing::Test {
protected:
    void SetUp() override { RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\zelmco"); }
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\zelmco"); }

    // Writes the value "path" as raw bytes of the given type.
    void Put(DWORD type, const std::string& bytes)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, "path", 0, type, (const BYTE*)bytes.data(), (DWORD)bytes.size()),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // What the shell's reading gives, through the same call the shell makes.
    std::string Read(bool* found)
    {
        char out[FX_SETTINGS_VALUE_BYTES];
        memset(out, 'x', sizeof(out));
        *found = fxReadSettings(out, sizeof(out));
        EXPECT_LT(strlen(out), sizeof(out));
        std::string dir = fxDataDirectory();
        EXPECT_EQ(dir, std::string(out)) << "the data directory is the value read";
        return out;
    }
};

TEST_F(SettingsW32, MissingKeyOrValueLeavesTheDirectoryEmpty)
{
    bool found = true;
    EXPECT_EQ(Read(&found), "");
    EXPECT_FALSE(found);
    EXPECT_STREQ(fxDataDirectory(), "");

    // The key without the value.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "other", 0, REG_SZ, (const BYTE*)"C:\\x", 5);
    RegCloseKey(key);
    EXPECT_EQ(Read(&found), "");
    EXPECT_FALSE(found);
}

TEST_F(SettingsW32, ValuesAndThe520ByteRule)
{
    const std::string c259 = "C:\\" + std::string(256, 'd');  // the longest directory the show takes
    const std::string c519 = "C:\\" + std::string(516, 'd');  // 519 characters + NUL = 520 bytes
    struct {
        DWORD type;
        std::string bytes;
        std::string want;
        const char* note;  // a part of the note on why the value is not used; null: none
        const char* what;
    } cases[] = {
        {REG_SZ, std::string("C:\\Program Files\\zelmco\\Pyrelume") + '\0', "C:\\Program Files\\zelmco\\Pyrelume",
         nullptr, "an ordinary directory"},
        {REG_SZ, c259 + '\0', c259, nullptr, "259 characters"},
        {REG_BINARY, c259, c259, nullptr, "259 bytes without a NUL"},
        // Values that fit into 520 bytes but not into the show's paths: cut, they would name
        // another directory.
        {REG_SZ, c259 + "e" + '\0', "", "is 260 bytes long", "260 characters"},
        {REG_SZ, c519 + '\0', "", "is 519 bytes long", "519 characters with the NUL: 520 bytes fit"},
        {REG_BINARY, c519, "", "is 519 bytes long", "519 bytes without a NUL: room for one"},
        // Values that do not fit into 520 bytes.
        {REG_SZ, c519 + "e" + '\0', "", "has 521 bytes", "520 characters with the NUL: 521 bytes"},
        {REG_SZ, std::string(4000, 'f') + '\0', "", "has 4001 bytes", "far too long"},
        {REG_BINARY, c519 + "e", "", "fills 520 bytes without a NUL", "520 bytes without a NUL"},
        {REG_EXPAND_SZ, std::string("D:\\art") + '\0', "D:\\art", nullptr, "the type is not examined"},
        {REG_BINARY, std::string("E:\\a\0junk", 9), "E:\\a", nullptr, "cut at the first NUL"},
        {REG_SZ, std::string(1, '\0'), "", nullptr, "an empty value"},
        {REG_BINARY, std::string(), "", nullptr, "no bytes at all"},
    };
    for (const auto& c : cases) {
        Put(c.type, c.bytes);
        bool found = false;
        EXPECT_EQ(Read(&found), c.want) << c.what;
        EXPECT_EQ(found, !c.want.empty()) << c.what;
        std::string notes = fxSettingsNotes();
        if (c.note)
            EXPECT_NE(notes.find(c.note), std::string::npos) << c.what << ": " << notes;
        else
            EXPECT_EQ(notes, "") << c.what;
    }
}

TEST_F(SettingsW32, SmallerBufferCountsAsMissing)
{
    Put(REG_SZ, std::string("C:\\a\\b\\c") + '\0');
    char small[6];
    EXPECT_FALSE(fxReadSettings(small, sizeof(small)));
    EXPECT_STREQ(small, "");
    char exact[9];
    EXPECT_TRUE(fxReadSettings(exact, sizeof(exact)));
    EXPECT_STREQ(exact, "C:\\a\\b\\c");
}

TEST(LogFileW32, InTheDataDirectoryWhenWritableElseLocalAppData)
{
    char tmp[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof(tmp), tmp), 0u);
    std::string dir = std::string(tmp) + "ashfx-settings-test";
    CreateDirectoryA(dir.c_str(), nullptr);
    EXPECT_EQ(std::string(fxLogFile(dir.c_str())), dir + "\\ashfx.log");
    EXPECT_EQ(std::string(fxLogFile((dir + "\\").c_str())), dir + "\\ashfx.log");
    // Nothing was left behind by the check for writability.
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\*.tmp").c_str(), &fd);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
    RemoveDirectoryA(dir.c_str());

    char local[MAX_PATH];
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, local)));
    std::string fallback = std::string(local) + "\\zelmco\\Pyrelume\\ashfx.log";
    for (const char* d : {"", "C:\\does\\not\\exist", "C:\\windows\\win.ini"}) {
        EXPECT_EQ(std::string(fxLogFile(d)), fallback) << d;
    }
    EXPECT_EQ(std::string(fxLogFile(nullptr)), fallback);
    DWORD a = GetFileAttributesA((std::string(local) + "\\zelmco\\Pyrelume").c_str());
    EXPECT_TRUE(a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) << "the folder is made";
}

TEST(InstallPathW32, TheSaverInTheSystemFolderOfItsOwnKind)
{
    char sys[MAX_PATH];
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, fxScrSystemFolderId(), nullptr, SHGFP_TYPE_CURRENT, sys)));
    char path[MAX_PATH + 32];
    ASSERT_TRUE(fxScrInstalledPath(path, sizeof(path)));
    EXPECT_EQ(std::string(path), std::string(sys) + "\\ashfx.scr");
    // A 64-bit saver goes with the 64-bit system files, where its 64-bit installer puts it.
    char native[MAX_PATH];
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_SYSTEM, nullptr, SHGFP_TYPE_CURRENT, native)));
    if (sizeof(void*) == 8) {
        EXPECT_EQ(std::string(sys), std::string(native));
    }
    EXPECT_FALSE(fxScrInstalledPath(path, (unsigned)strlen(sys) + 5)) << "a path that does not fit";
    EXPECT_STREQ(path, "");
}

}  // namespace
