// Material libraries against hostile files: paths that are no regular files, text files above
// the size limit, many materials from every form, and many materials naming one big picture.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/fileio.h"
#include "geom/material.h"
#include "geom/matlib.h"
#include "image/canvas.h"
#include "package/package.h"
#include "testutil.h"

namespace {

using fxtest::Bytes;

// The list stores plain pointers, so the cast is unchecked, and neither the index nor a null slot
// is tested. Callers assert the count before they index.
FXMaterial* Item(FXMatlib& lib, int i)
{
    return static_cast<FXMaterial*>(lib.materials.items[i]);
}

TEST(MatlibFiles, ReadersRefuseWhatIsNotARegularFileWithoutBlocking)
{
    fxtest::TraceLog log;
    auto special = fxtest::MakeSpecialPaths("x.mtl");
    for (const auto& s : special) {
        // Opening a FIFO for reading can block until a writer appears, so the two readers run
        // inside ExpectReturns and not directly in the test. Both must fail and leave their lists
        // empty.
        fxtest::ExpectReturns(
            [&] {
                FXMatlib mtl, lib;
                EXPECT_FALSE(mtl.LoadFromMtl(s.path.c_str())) << s.kind;
                EXPECT_EQ(mtl.materials.count, 0) << s.kind;
                EXPECT_FALSE(lib.Load(s.path.c_str())) << s.kind;
                EXPECT_EQ(lib.materials.count, 0) << s.kind;
            },
            special, s.kind);
    }
    std::string text = log.Text();
    // Two readers were tried on each path, so at least two trace lines must name it, one from
    // LoadFromMtl and one from Load.
    for (const auto& s : special)
        EXPECT_GE(fxtest::TraceLog::Count(text, "] library " + s.path + ": "), 2) << s.kind << "\n" << text;

    // Through a symlink a library still loads, and a save goes to the file it names.
    std::string real = fxtest::ScratchPath("real.mtl"), link = fxtest::ScratchPath("link.mtl");
    ASSERT_TRUE(fxtest::WriteFile(real, "newmtl a\nKd 0.5 0.25 1\n", 24));
    // A relative link target is resolved from the link's own directory, so "real.mtl" is found
    // because both paths come from ScratchPath.
    ASSERT_EQ(symlink("real.mtl", link.c_str()), 0);
    FXMatlib mtl;
    ASSERT_TRUE(mtl.LoadFromMtl(link.c_str()));
    // An MTL load puts an unnamed material at index 0 for properties that come before any newmtl.
    // One newmtl therefore gives two items, and "a" is item 1.
    ASSERT_EQ(mtl.materials.count, 2);
    EXPECT_STREQ(Item(mtl, 1)->name.str, "a");
    EXPECT_FLOAT_EQ(Item(mtl, 1)->diffuse[1], 0.25f);
    std::string libReal = fxtest::ScratchPath("real.lib"), libLink = fxtest::ScratchPath("link.lib");
    ASSERT_TRUE(fxtest::WriteFile(libReal, "", 0));
    ASSERT_EQ(symlink("real.lib", libLink.c_str()), 0);
    ASSERT_TRUE(mtl.Save(libLink.c_str()));
    struct stat st;
    // lstat looks at the link itself. With stat, a link replaced by a regular file would go
    // unnoticed.
    ASSERT_EQ(lstat(libLink.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    FXMatlib back;
    // Loading by the real name proves that the bytes went through the link. Both items come back,
    // the unnamed one included.
    ASSERT_TRUE(back.Load(libReal.c_str()));
    EXPECT_EQ(back.materials.count, 2);
    // A FIFO is never replaced by a save.
    std::string fifo = fxtest::ScratchPath("fifo.lib");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_FALSE(mtl.Save(fifo.c_str()));
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(MatlibFiles, MtlFilesAboveTheLimitAreRefusedAndTheRealEndCounts)
{
    fxtest::TraceLog log;
    // A sparse file one byte above the limit: refused from its size, nothing read.
    std::string big = fxtest::ScratchPath("big.mtl");
    ASSERT_TRUE(fxtest::WriteFile(big, "newmtl a\n", 9));
    // truncate extends the file with zero bytes without writing them, so 67108865 bytes cost
    // almost no disk space.
    ASSERT_EQ(truncate(big.c_str(), FX_TEXT_FILE_LIMIT + 1), 0);
    FXMatlib lib;
    EXPECT_FALSE(lib.LoadFromMtl(big.c_str()));
    EXPECT_EQ(lib.materials.count, 0);
    EXPECT_GE(
        fxtest::TraceLog::Count(log.Text(), "library " + big + ": 67108865 bytes, more than the 67108864"),
        1);
    // Exactly at the limit is taken; the zero bytes behind the text are no words.
    ASSERT_EQ(truncate(big.c_str(), FX_TEXT_FILE_LIMIT), 0);
    ASSERT_TRUE(lib.LoadFromMtl(big.c_str()));
    EXPECT_EQ(lib.materials.count, 2);
}

// Material m<i> ends up at index i + 1 after an MTL load, because the unnamed material takes index
// 0.
std::string ManyMtl(int n)
{
    std::string text;
    for (int i = 0; i < n; i++) text += "newmtl m" + std::to_string(i) + "\nKd 0.1 0.2 0.3\n";
    return text;
}

TEST(MatlibFiles, ManyMaterialsFromEveryFormGrowTheListGeometrically)
{
    const int n = 20000;
    std::string text = ManyMtl(n);
    std::string mtlPath = fxtest::ScratchPath("many.mtl");
    ASSERT_TRUE(fxtest::WriteFile(mtlPath, text.data(), text.size()));
    FXMatlib mtl;
    ASSERT_TRUE(mtl.LoadFromMtl(mtlPath.c_str()));
    ASSERT_EQ(mtl.materials.count, n + 1);
    EXPECT_STREQ(Item(mtl, n)->name.str, ("m" + std::to_string(n - 1)).c_str());
    EXPECT_FLOAT_EQ(Item(mtl, n)->diffuse[2], 0.3f);

    std::string libPath = fxtest::ScratchPath("many.lib");
    ASSERT_TRUE(mtl.Save(libPath.c_str()));
    FXMatlib file;
    ASSERT_TRUE(file.Load(libPath.c_str()));
    ASSERT_EQ(file.materials.count, n + 1);
    // Doubling stops once the list is large enough, so for 20001 items the capacity must lie
    // between 20001 and 40002.
    EXPECT_LE(file.materials.capacity, 2 * (n + 1));  // grown by doubling, not one slot per push
    EXPECT_GE(file.materials.capacity, n + 1);
    EXPECT_STREQ(Item(file, n)->name.str, ("m" + std::to_string(n - 1)).c_str());

    // The record form: the library file's bytes are the record.
    FXPackage pkg;
    // The entry is added under the number 3 and later asked for as the text "3", since LoadC takes
    // the entry number as a string.
    pkg.AddDataFile(3, libPath.c_str());
    std::string pck = fxtest::ScratchPath("many.pck");
    ASSERT_TRUE(pkg.Save(pck.c_str(), 0));
    FXMatlib rec;
    ASSERT_TRUE(rec.LoadC(&pkg, "3"));
    ASSERT_EQ(rec.materials.count, n + 1);
    EXPECT_LE(rec.materials.capacity, 2 * (n + 1));
    EXPECT_STREQ(Item(rec, n)->name.str, ("m" + std::to_string(n - 1)).c_str());
}

TEST(MatlibFiles, MaterialsNamingOnePictureShareOneDecode)
{
    ASSERT_TRUE(fxLoadDevil());
    FXPackage pkg;
    ASSERT_TRUE(pkg.Load(fxtest::DataPath("hostile/bomb_matlib_32_textures_4744B.pck").c_str()));
    FXMatlib lib;
    ASSERT_TRUE(lib.LoadC(&pkg, "1"));
    // A record holds exactly its own materials. Unlike an MTL file, it adds no unnamed one in
    // front.
    ASSERT_EQ(lib.materials.count, 32);
    FXMaterial* first = Item(lib, 0);
    ASSERT_NE(first->texCanvas, nullptr);
    // The first material to name the picture holds the decoded canvas. The others point into it,
    // so their texCanvas is valid only while that material lives.
    EXPECT_EQ(first->texCanvas, &first->canvas);
    EXPECT_EQ(first->texCanvas->imgWidth, 4096);
    int decoded = 0;
    for (int i = 0; i < 32; i++) {
        FXMaterial* m = Item(lib, i);
        EXPECT_EQ(m->texCanvas, first->texCanvas) << i;
        EXPECT_EQ(m->texScaleU, first->texScaleU) << i;
        // A borrowing material leaves its own canvas without data, so counting non-null data
        // counts the decodes.
        if (m->canvas.data) decoded++;
    }
    EXPECT_EQ(decoded, 1);

    // The same from an MTL file naming one picture file for several materials.
    std::string pic = fxtest::DataPath("images/quad.png");
    std::string text;
    for (int i = 0; i < 4; i++) text += "newmtl m" + std::to_string(i) + "\nmap_Kd " + pic + "\n";
    text += "newmtl other\nmap_Kd " + fxtest::DataPath("images/grad.png") + "\n";
    std::string path = fxtest::ScratchPath("shared.mtl");
    ASSERT_TRUE(fxtest::WriteFile(path, text.data(), text.size()));
    FXMatlib mtl;
    ASSERT_TRUE(mtl.LoadFromMtl(path.c_str()));
    // Six items: the unnamed one, m0 to m3 at indexes 1 to 4, and "other" at 5.
    ASSERT_EQ(mtl.materials.count, 6);
    ASSERT_NE(Item(mtl, 1)->canvas.data, nullptr);
    for (int i = 2; i <= 4; i++) {
        EXPECT_EQ(Item(mtl, i)->texCanvas, &Item(mtl, 1)->canvas) << i;
        EXPECT_EQ(Item(mtl, i)->canvas.data, nullptr) << i;
    }
    // A different file gets a canvas of its own, which shows that sharing depends on the picture
    // named and not on the library.
    EXPECT_EQ(Item(mtl, 5)->texCanvas, &Item(mtl, 5)->canvas);
    EXPECT_EQ(Item(mtl, 5)->texCanvas->imgWidth, 256);
    fxUnloadDevil();
}

}  // namespace
