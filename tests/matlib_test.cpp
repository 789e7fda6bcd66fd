// Material libraries: list operations, lookup through the parent, holders, and MTL files read and refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/trace.h"
#include "geom/material.h"
#include "geom/matlib.h"
#include "package/package.h"
#include "render/env.h"
#include "testutil.h"

namespace {

using fxtest::Bytes;
using fxtest::Expect4;
using fxtest::PutFloat;
using fxtest::PutInt;
using fxtest::PutStr;

// Appends one material in record order: name, texture name (empty here), then 17 floats with the
// shininess last. The readers take the fields by position, so this order has to match theirs.
void PutMaterial(Bytes& b, const std::string& name, float shin)
{
    PutStr(b, name);
    PutStr(b, "");
    for (int i = 0; i < 16; i++) PutFloat(b, 0.5f);
    PutFloat(b, shin);
}

// Uses EXPECT and not ASSERT because a fatal gtest assertion can't be used in a function that
// returns a value. After a failed write the path is still returned.
std::string WriteText(const std::string& name, const std::string& text)
{
    std::string path = fxtest::ScratchPath(name);
    EXPECT_TRUE(fxtest::WriteFile(path, text.data(), text.size()));
    return path;
}

using fxtest::TraceLog;

// Neither the index nor the pointer is checked, so the caller asserts the count first.
FXMaterial* LibItem(FXMatlib& lib, int i)
{
    return static_cast<FXMaterial*>(lib.materials.items[i]);
}

// ---- list operations -------------------------------------------------------------------------

TEST(Matlib, ListOperationsAndOwnership)
{
    FXMatlib lib;
    EXPECT_TRUE(lib.name.IsEmpty());
    EXPECT_EQ(lib.parent, nullptr);
    EXPECT_TRUE(lib.autoDelete);
    // A new library starts with one reference, that of its creator, so a single Release is enough
    // to give it up.
    EXPECT_EQ(lib.refCount, 1);

    FXMaterial borrowed;  // not owned: must survive the library's Destroy
    borrowed.name.Set("borrowed");
    FXMaterial* own = new FXMaterial();
    // This flag decides whether the library deletes the material or merely forgets the pointer.
    own->owned = true;
    lib.AddMaterial(&borrowed);
    lib.AddMaterial(own);
    lib.AddMaterial(&borrowed);  // same pointer: not added again
    lib.AddMaterial(nullptr);
    // Four calls leave two items, as the repeated pointer and the null are both ignored.
    ASSERT_EQ(lib.materials.count, 2);
    lib.RemoveMaterial(&borrowed);
    ASSERT_EQ(lib.materials.count, 1);
    // Removal closes the gap, so the remaining material moves from index 1 to 0.
    EXPECT_EQ(LibItem(lib, 0), own);
    lib.AddMaterial(&borrowed);
    lib.name.Set("kept");
    lib.refCount = 3;
    // Destroy empties the list but leaves the name and the holder count as they were, so it is not
    // a reset to the constructed state.
    lib.Destroy();  // deletes own (the sanitizer build sees a leak otherwise), drops borrowed
    EXPECT_EQ(lib.materials.count, 0);
    EXPECT_STREQ(borrowed.name.str, "borrowed");
    EXPECT_STREQ(lib.name.str, "kept");
    EXPECT_EQ(lib.refCount, 3);
    // A second Destroy finds an empty list and must not delete anything again.
    lib.Destroy();
}

TEST(Matlib, FindMaterialAsksTheParentFirst)
{
    FXMatlib root, lib;
    FXMaterial rootShared, libShared, libOnly, unnamed;
    rootShared.name.Set("shared");
    libShared.name.Set("shared");
    libOnly.name.Set("only");
    root.AddMaterial(&rootShared);
    // Pushed straight into the list because AddMaterial drops null pointers.
    lib.materials.Push(nullptr);  // null items are skipped
    lib.AddMaterial(&libShared);
    lib.AddMaterial(&libOnly);
    lib.AddMaterial(&unnamed);
    lib.parent = &root;
    // Both libraries have a "shared", and the parent's wins. Once the parent is unlinked below,
    // the same name finds the library's own.
    EXPECT_EQ(lib.FindMaterial("shared"), &rootShared);
    EXPECT_EQ(lib.FindMaterial("only"), &libOnly);
    EXPECT_EQ(lib.FindMaterial("Only"), nullptr);  // case-sensitive
    EXPECT_EQ(lib.FindMaterial("missing"), nullptr);
    // The empty name is an ordinary key: it matches the unnamed material, not the null slot in
    // front of it.
    EXPECT_EQ(lib.FindMaterial(""), &unnamed);
    EXPECT_EQ(root.FindMaterial("only"), nullptr);
    lib.parent = nullptr;
    EXPECT_EQ(lib.FindMaterial("shared"), &libShared);
    // A parent loop ends the search instead of recursing without end.
    root.parent = &lib;
    lib.parent = &root;
    EXPECT_EQ(lib.FindMaterial("missing"), nullptr);
    // Unlinked so that neither library still points at the other when the two are destroyed one
    // after the other.
    root.parent = lib.parent = nullptr;
}

TEST(Matlib, ReleaseCountsHolders)
{
    ASSERT_EQ(fxglobalEnv, nullptr);
    FXMatlib* lib = new FXMatlib();
    FXMaterial* m = new FXMaterial();
    m->owned = true;
    lib->AddMaterial(m);
    // Set by hand to stand for a second holder. The first Release then only lowers the count to 1
    // and leaves the contents in place.
    lib->refCount = 2;
    lib->Release();
    EXPECT_EQ(lib->refCount, 1);
    EXPECT_EQ(lib->materials.count, 1);
    lib->Release();  // deletes the library and its owned material (the sanitizer checks)

    FXMatlib kept;
    // This library lives on the stack, so Release must not delete it. With autoDelete off the
    // count drops from 1 to 0 and the object stays usable.
    kept.autoDelete = false;
    kept.Release();
    EXPECT_EQ(kept.refCount, 0);
}

// ---- MTL files ---------------------------------------------------------------------------------

TEST(Matlib, MtlTwoMaterials)
{
    std::string path = WriteText("two.mtl",
                                 "# exported\n"
                                 "Ka 0.1 0.2 0.3\n"
                                 "newmtl red\n"
                                 "Kd 1 0 0\n"
                                 "Ks 0.5 0.25 0.125\n"
                                 "Ns 100\n"
                                 "Ni 1.45\n"
                                 "illum 2\n"
                                 "d 0.5\n"
                                 "Tf 1 1 1\n"
                                 "  newmtl   blue glass  \r\n"
                                 "Kd 0 0 1\n"
                                 "Ke 9 9 9\n"
                                 "map_Bump foo.png\n");
    TraceLog log;
    FXMatlib lib;
    ASSERT_TRUE(lib.LoadFromMtl(path.c_str()));
    EXPECT_STREQ(lib.name.str, path.c_str());
    // Item 0 takes the Ka line that stands before any newmtl; "red" and "blue glass" follow.
    ASSERT_EQ(lib.materials.count, 3);
    FXMaterial* m0 = LibItem(lib, 0);
    FXMaterial* red = LibItem(lib, 1);
    FXMaterial* blue = LibItem(lib, 2);
    EXPECT_TRUE(m0->name.IsEmpty());
    // Ka sets three components and the fourth stays 0.
    Expect4(m0->ambient, 0.1f, 0.2f, 0.3f, 0, "material 0 ambient");
    Expect4(m0->diffuse, 0.2f, 0.2f, 0.2f, 1, "material 0 diffuse");
    EXPECT_FLOAT_EQ(m0->shininess, 128.0f);
    EXPECT_STREQ(red->name.str, "red");
    // "d 0.5" ends up in the fourth component of the diffuse colour. Blue has no d line and keeps
    // 1.
    Expect4(red->diffuse, 1, 0, 0, 0.5f, "red diffuse");
    Expect4(red->specular, 0.5f, 0.25f, 0.125f, 1, "red specular");
    // Red does not inherit the ambient colour of item 0; each newmtl starts from the defaults.
    Expect4(red->ambient, 0, 0, 0, 0, "red ambient");
    // Ns is not stored as written: 100 becomes 128. That is also the value item 0 has without any
    // Ns, so the real proof is the next test, where 50 becomes 64.
    EXPECT_FLOAT_EQ(red->shininess, 128.0f);
    // The name is the rest of the line with the blanks and the carriage return trimmed off, while
    // the space inside it stays.
    EXPECT_STREQ(blue->name.str, "blue glass");
    Expect4(blue->diffuse, 0, 0, 1, 1, "blue diffuse");
    // Ke is skipped, so the 9s in the file never reach the emission.
    Expect4(blue->emission, 0, 0, 0, 0, "blue emission");
    for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(LibItem(lib, i)->owned);
        EXPECT_FALSE(LibItem(lib, i)->hasTexture);
    }
    EXPECT_EQ(lib.FindMaterial("blue glass"), blue);
    EXPECT_EQ(TraceLog::Count(log.Text(), "#ERROR"), 0);
}

TEST(Matlib, MtlUnknownWordsAndTextures)
{
    // The path contains a space on purpose: map_Kd must take the whole rest of the line, not one
    // word, and trim the blanks around it.
    std::string missing = fxtest::ScratchPath("no such.png");
    std::string path = WriteText("odd.mtl",
                                 "nonsense 1 2\n"
                                 "newmtl a\n"
                                 "Ns 50\n"
                                 "nope\n"
                                 "map_Kd   " +
                                     missing +
                                     "  \n"
                                     "Kd 0.25 0.5 0.75\n");
    TraceLog log;
    FXMatlib lib;
    ASSERT_TRUE(lib.LoadFromMtl(path.c_str()));
    std::string text = log.Text();
    EXPECT_EQ(
        TraceLog::Count(text, "FXMatlib::LoadFromMtl -> unknown token(0): nonsense  in lib:" + path + "\n"),
        1);
    EXPECT_EQ(TraceLog::Count(text, "unknown token(0): nope  in lib:"), 1);
    // Two reports in total, so the "1 2" behind "nonsense" was skipped with its line and not
    // reported as further unknown words.
    EXPECT_EQ(TraceLog::Count(text, "unknown token"), 2);
    ASSERT_EQ(lib.materials.count, 2);
    FXMaterial* a = LibItem(lib, 1);
    EXPECT_FLOAT_EQ(a->shininess, 64.0f);
    EXPECT_STREQ(a->texName.str, missing.c_str());  // kept although the load failed
    EXPECT_FALSE(a->hasTexture);
    Expect4(a->diffuse, 0.25f, 0.5f, 0.75f, 1, "diffuse after map_Kd");
}

TEST(Matlib, MtlNewmtlThatTheCountMissed)
{
    // "Nx" is skipped alone in the second pass, so the newmtl behind it on the same line is
    // only seen there: it gets a material of its own.
    std::string path = WriteText("hidden.mtl",
                                 "newmtl first\n"
                                 "Nx newmtl hidden\n"
                                 "Kd 0 1 0\n"
                                 "newmtl last\n"
                                 "Kd 0 0 1\n");
    TraceLog log;
    FXMatlib lib;
    ASSERT_TRUE(lib.LoadFromMtl(path.c_str()));
    // Four items: the unnamed one, then first, hidden and last. The counting pass saw just two
    // newmtl lines, so the list has to grow during the second pass.
    ASSERT_EQ(lib.materials.count, 4);
    EXPECT_STREQ(LibItem(lib, 1)->name.str, "first");
    EXPECT_STREQ(LibItem(lib, 2)->name.str, "hidden");
    Expect4(LibItem(lib, 2)->diffuse, 0, 1, 0, 1, "hidden");
    // The extra material must not take the place of the next one: "last" still gets its own slot,
    // and its Kd does not spill into "hidden".
    EXPECT_STREQ(LibItem(lib, 3)->name.str, "last");
    Expect4(LibItem(lib, 3)->diffuse, 0, 0, 1, 1, "last");
    EXPECT_EQ(TraceLog::Count(log.Text(), "#ERROR"), 1);
}

TEST(Matlib, MtlOverlongWordsAndLines)
{
    // Both strings are longer than the 1023 characters the parser keeps of a word or of the rest
    // of a line.
    std::string longWord(3000, 'n');
    std::string longName(1500, 'q');
    std::string path = WriteText("long.mtl", longWord +
                                                 " tail\n"
                                                 "newmtl " +
                                                 longName +
                                                 "\n"
                                                 "Kd 0.5 0.5 0.5\n" +
                                                 std::string(5000, 'x') +
                                                 "\n"
                                                 "d 0.25\n");
    TraceLog log;
    FXMatlib lib;
    ASSERT_TRUE(lib.LoadFromMtl(path.c_str()));
    std::string text = log.Text();
    // The 3000-character word is cut to 1023 characters and reported once.
    EXPECT_EQ(TraceLog::Count(text, "unknown token(0): " + std::string(1023, 'n') + "  in"), 1);
    // The row of 5000 x's adds no report of its own, neither as a whole nor in pieces.
    EXPECT_EQ(TraceLog::Count(text, "unknown token"), 1);
    ASSERT_GE(lib.materials.count, 2);
    FXMaterial* m = LibItem(lib, 1);
    // The name is the first 1023 characters of the rest of the line, trimmed.
    EXPECT_EQ(std::string(m->name.str), std::string(1022, 'q'));
    // The alpha of 0.25 comes from the line after the 5000 x's, so parsing picks up again at the
    // right line end.
    Expect4(m->diffuse, 0.5f, 0.5f, 0.5f, 0.25f, "diffuse");
}

TEST(Matlib, MtlMissingFileEmptiesTheLibrary)
{
    FXMatlib lib;
    lib.name.Set("before");
    FXMaterial* m = new FXMaterial();
    m->owned = true;
    lib.AddMaterial(m);
    // The library is emptied even though the file can't be opened: m is owned and gets deleted
    // here, so the pointer must not be used afterwards. The name stays, as it changes only on
    // success.
    EXPECT_FALSE(lib.LoadFromMtl(fxtest::ScratchPath("absent.mtl").c_str()));
    EXPECT_EQ(lib.materials.count, 0);
    EXPECT_STREQ(lib.name.str, "before");
    EXPECT_FALSE(lib.LoadFromMtl(nullptr));

    std::string empty = WriteText("empty.mtl", "");
    ASSERT_TRUE(lib.LoadFromMtl(empty.c_str()));
    // An empty file is a valid library, holding just the unnamed material.
    EXPECT_EQ(lib.materials.count, 1);
}

// ---- library records in a package ------------------------------------------------------------

class MatlibPackage : public ::testing::Test {
protected:
    FXPackage pkg;
    // Writes each entry to a scratch file, saves them as one package and loads that again, so the
    // tests read the stored form and not the pending additions. An ASSERT that fails in here
    // leaves this helper but not the calling test.
    void Build(const std::vector<std::pair<int, Bytes>>& entries)
    {
        for (const auto& e : entries) {
            std::string path = fxtest::ScratchPath("entry" + std::to_string(e.first) + ".bin");
            ASSERT_TRUE(fxtest::WriteFile(path, e.second));
            pkg.AddDataFile(e.first, path.c_str());
        }
        std::string out = fxtest::ScratchPath("lib.dat");
        ASSERT_TRUE(pkg.Save(out.c_str(), 0));
        // Clears the entries added above, so that what Load brings back comes from the saved file
        // alone.
        pkg.Destroy();
        ASSERT_TRUE(pkg.Load(out.c_str()));
    }
};

TEST_F(MatlibPackage, Records)
{
    Bytes empty;
    PutStr(empty, "nothing");
    PutInt(empty, 0);
    Bytes two;
    PutStr(two, "pair");
    PutInt(two, 2);
    PutMaterial(two, "one", 10);
    PutMaterial(two, "two", 20);
    Bytes lying;  // claims a million materials, holds one
    PutStr(lying, "liar");
    PutInt(lying, 1000000);
    PutMaterial(lying, "only", 30);
    Bytes tail;  // claims a thousand materials; three bytes follow, too few for any field
    PutStr(tail, "tail");
    PutInt(tail, 1000);
    // Three bytes can't even hold the four-byte length in front of a name.
    tail.insert(tail.end(), {1, 2, 3});
    Bytes self;  // its first material names this very entry as its texture
    PutStr(self, "self");
    PutInt(self, 2);
    PutStr(self, "first");
    // Must equal the entry number given to this record in the Build call below. The material is
    // written field by field because PutMaterial leaves the texture name empty.
    PutStr(self, "8");
    for (int i = 0; i < 17; i++) PutFloat(self, 0.5f);
    PutMaterial(self, "second", 40);
    Build({{4, empty}, {5, two}, {6, lying}, {7, tail}, {8, self}});

    FXMatlib a;
    EXPECT_TRUE(a.LoadC(&pkg, "4"));
    EXPECT_STREQ(a.name.str, "nothing");
    // A record with a count of 0 gives an empty list, with no unnamed material as in the MTL form.
    EXPECT_EQ(a.materials.count, 0);

    FXMatlib b;
    FXMaterial mine;
    b.AddMaterial(&mine);  // not emptied first
    EXPECT_TRUE(b.LoadC(&pkg, "5"));
    EXPECT_STREQ(b.name.str, "pair");
    ASSERT_EQ(b.materials.count, 3);
    EXPECT_EQ(LibItem(b, 0), &mine);
    EXPECT_STREQ(LibItem(b, 1)->name.str, "one");
    EXPECT_STREQ(LibItem(b, 2)->name.str, "two");
    // The record form stores the shininess as it is, so 20 comes back as 20, while Ns in an MTL
    // file is converted.
    EXPECT_FLOAT_EQ(LibItem(b, 2)->shininess, 20.0f);
    EXPECT_TRUE(LibItem(b, 2)->owned);

    TraceLog log;
    FXMatlib c;
    // A count that is too high is not a failure here: LoadC keeps the complete materials, logs one
    // error and returns true. Load on a cut file returns false instead.
    EXPECT_TRUE(c.LoadC(&pkg, "6"));
    EXPECT_EQ(c.materials.count, 1);
    EXPECT_EQ(TraceLog::Count(log.Text(), "#ERROR"), 1);

    TraceLog tailLog;
    FXMatlib t;
    EXPECT_TRUE(t.LoadC(&pkg, "7"));
    EXPECT_STREQ(t.name.str, "tail");
    EXPECT_EQ(t.materials.count, 0);
    EXPECT_EQ(TraceLog::Count(tailLog.Text(), "#ERROR"), 1);

    // Looking up the texture entry doesn't make the library read its own record again.
    FXMatlib s;
    EXPECT_TRUE(s.LoadC(&pkg, "8"));
    EXPECT_STREQ(s.name.str, "self");
    ASSERT_EQ(s.materials.count, 2);
    EXPECT_STREQ(LibItem(s, 0)->name.str, "first");
    EXPECT_FALSE(LibItem(s, 0)->hasTexture);  // not a picture
    EXPECT_STREQ(LibItem(s, 1)->name.str, "second");
    // The second material is intact, so the failed texture lookup in the middle of the record did
    // not disturb the reading position.
    EXPECT_FLOAT_EQ(LibItem(s, 1)->shininess, 40.0f);

    FXMatlib d;
    // Four ways to fail: a name that is no number, a number without an entry, no package and no
    // name. None of them may leave anything in the list.
    EXPECT_FALSE(d.LoadC(&pkg, "x"));
    EXPECT_FALSE(d.LoadC(&pkg, "9"));
    EXPECT_FALSE(d.LoadC(nullptr, "5"));
    EXPECT_FALSE(d.LoadC(&pkg, nullptr));
    EXPECT_EQ(d.materials.count, 0);
}

// ---- library files -----------------------------------------------------------------------------

TEST(Matlib, FileFormRoundTripAndCutFiles)
{
    FXMatlib lib;
    lib.name.Set("models");
    FXMaterial a, b;
    a.name.Set("a");
    // The 0.5 shows up below as the fourth diffuse component of "a".
    a.SetDefSpecular(0.5f);
    b.name.Set("b");
    b.shininess = 5.0f;
    lib.AddMaterial(&a);
    lib.materials.Push(nullptr);  // not written, not counted
    lib.AddMaterial(&b);
    std::string path = fxtest::ScratchPath("lib.bin");
    ASSERT_TRUE(lib.Save(path.c_str()));

    Bytes expected;
    PutStr(expected, "models");
    PutInt(expected, 2);
    Bytes bytes = fxtest::ReadFile(path);
    // Per material: a 4-byte length, the 1-character name, a 4-byte length for the empty texture
    // name and 17 floats of 4 bytes (68), which makes 77. The null slot adds nothing. The size is
    // asserted first because std::equal would otherwise read past the end of a shorter file.
    ASSERT_EQ(bytes.size(), expected.size() + 2 * (4 + 1 + 4 + 68));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin()));

    FXMatlib back;
    EXPECT_TRUE(back.Load(path.c_str()));
    EXPECT_STREQ(back.name.str, "models");
    ASSERT_EQ(back.materials.count, 2);
    EXPECT_STREQ(LibItem(back, 0)->name.str, "a");
    Expect4(LibItem(back, 0)->diffuse, 0.2f, 0.2f, 0.2f, 0.5f, "a diffuse");
    EXPECT_FLOAT_EQ(LibItem(back, 1)->shininess, 5.0f);
    EXPECT_TRUE(LibItem(back, 1)->owned);

    // Cut inside the second material: the first is kept, the cut one dropped.
    bytes.resize(bytes.size() - 10);
    ASSERT_TRUE(fxtest::WriteFile(path, bytes));
    FXMatlib cut;
    // False does not mean empty: materials read before the cut stay in the library, so a caller
    // that sees a failure may still hold some.
    EXPECT_FALSE(cut.Load(path.c_str()));
    EXPECT_EQ(cut.materials.count, 1);

    // A count far beyond the file stops at the end of what is there.
    Bytes lying;
    PutStr(lying, "liar");
    // The largest positive 32-bit count. The reader can't reserve memory by this number; it has to
    // stop when the data runs out.
    PutInt(lying, 0x7fffffff);
    ASSERT_TRUE(fxtest::WriteFile(path, lying));
    FXMatlib liar;
    EXPECT_FALSE(liar.Load(path.c_str()));
    EXPECT_EQ(liar.materials.count, 0);

    FXMatlib none;
    // A file that can't be opened leaves the old name in place.
    none.name.Set("same");
    EXPECT_FALSE(none.Load(fxtest::ScratchPath("absent.bin").c_str()));
    EXPECT_STREQ(none.name.str, "same");
    EXPECT_FALSE(none.Save(fxtest::ScratchPath("no/such/dir.bin").c_str()));
}

TEST(Matlib, CompileTurnsPathsIntoEntryNumbers)
{
    FXPackage pkg;
    // Numbers are handed out from baseId upwards, so the first new picture becomes entry 20.
    pkg.baseId = 20;
    pkg.baseDir.Set("/art");
    FXMatlib lib;
    FXMaterial a, b, c, plain;
    a.texName.Set("wood.png");
    b.texName.Set("stone.jpg");
    c.texName.Set("wood.png");
    // The untextured material stands between the pictures to show that it uses up no number, and c
    // comes last to repeat a path already seen.
    for (FXMaterial* m : {&a, &b, &plain, &c}) lib.AddMaterial(m);
    lib.Compile(&pkg);
    EXPECT_STREQ(a.texName.str, "20");
    EXPECT_STREQ(b.texName.str, "21");
    // The same path gets the same number: c reuses 20 and does not become 22.
    EXPECT_STREQ(c.texName.str, "20");
    EXPECT_TRUE(plain.texName.IsEmpty());
    // Each distinct picture is queued once, under baseDir. The index in this list plus baseId is
    // the entry number: 0 + 20 for the wood, 1 + 20 for the stone.
    ASSERT_EQ(pkg.pendingPaths.count, 2);
    EXPECT_STREQ(pkg.pendingPaths.items[0], "/art/wood.png");
    EXPECT_STREQ(pkg.pendingPaths.items[1], "/art/stone.jpg");
    // Without a package the call has to return without a crash; nothing is checked after it.
    lib.Compile(nullptr);
}

}  // namespace
