// Loading packages: entries, numbers, names, header flags, transposition and broken files refused.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "package/package.h"
#include "testutil.h"

namespace {

using fxtest::Bytes;
using fxtest::PutInt;

// Writes the element count first and then the values, so an empty vector still leaves one zero
// word in the image.
void PutTable(Bytes& b, const std::vector<int>& t)
{
    PutInt(b, static_cast<int>(t.size()));
    for (int v : t) PutInt(b, v);
}

// The transposition written the plain way, as a reference.
Bytes NaiveTranspose(const Bytes& in)
{
    // Ends with the largest s whose square fits the input: 78 bytes give 8, since 64 fits and 81
    // does not.
    size_t s = 0;
    while ((s + 1) * (s + 1) <= in.size()) s++;
    // Starting from a copy leaves the bytes behind the s * s square where they were, and lets the
    // loop read the untouched input while it writes.
    Bytes out = in;
    for (size_t i = 0; i < s; i++)
        for (size_t j = 0; j < s; j++) out[i * s + j] = in[j * s + i];
    return out;
}

// Four parallel tables: the values at one index describe one entry. Nothing here keeps the lengths
// equal, and the refusal tests use that to build mismatched tables.
struct Tables {
    std::vector<int> ids, offsets, sizes, types;
};

// Lays out a package body as id, offset, size and type table, followed directly by the data area.
// Offsets count from the first data byte, not from the start of the body.
Bytes Body(const Tables& t, const Bytes& data)
{
    Bytes b;
    PutTable(b, t.ids);
    PutTable(b, t.offsets);
    PutTable(b, t.sizes);
    PutTable(b, t.types);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Puts the header length and the header in front of the body. Only the body is transposed, so the
// header can be read before its flags are known. The transpose argument is independent of the
// header text, which lets a test pair a flag with the wrong layout.
Bytes Image(const std::string& header, const Bytes& body, bool transpose)
{
    Bytes out;
    PutInt(out, static_cast<int>(header.size()));
    out.insert(out.end(), header.begin(), header.end());
    Bytes b = transpose ? NaiveTranspose(body) : body;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Stops at the first zero byte and leaves the terminator out, so entry sizes can be counted from
// the visible letters.
Bytes Text(const char* s)
{
    return Bytes(s, s + strlen(s));
}

// A header length word, "pck01" and extra zero bytes.
Bytes WithLength(int len, size_t extra)
{
    // The length word is written as given and need not match what follows. With len 50 and extra
    // 10 only 15 bytes stand behind it; with len 1024 and extra 2000 there are 2005, so a refusal
    // there cannot come from a short file.
    Bytes b;
    PutInt(b, len);
    Bytes h = Text("pck01");
    b.insert(b.end(), h.begin(), h.end());
    b.resize(b.size() + extra, 0);
    return b;
}

// Three entries over "alphabetagamma": numbers 3, 7, 5.
Tables Sample()
{
    // The entries touch without gaps: 0 to 5, 5 to 9 and 9 to 14. The ids are out of order, so a
    // lookup that took the id for a position or relied on sorting would fail.
    return Tables{{3, 7, 5}, {0, 5, 9}, {5, 4, 5}, {1066, -1, 1061}};
}

// Turns a record into text by its stated size, because payloads carry no terminator. A missing
// record becomes "(null)", so that two lookups can be compared even when both find nothing.
std::string LoadedPayload(FXPackageData* d)
{
    if (!d) return "(null)";
    return std::string(reinterpret_cast<const char*>(d->start), d->size);
}

// The state a package must be in after a refused file or after Destroy. Id 3 is asked for because
// Sample holds it, so an entry left over from an earlier load of Sample would show up. Names and
// baseId are not looked at.
void ExpectEmpty(FXPackage& p)
{
    EXPECT_EQ(p.ids.count, 0);
    EXPECT_EQ(p.offsets.count, 0);
    EXPECT_EQ(p.sizes.count, 0);
    EXPECT_EQ(p.types.count, 0);
    EXPECT_EQ(p.records.count, 0);
    EXPECT_EQ(p.data, nullptr);
    EXPECT_EQ(p.dataSize, 0);
    EXPECT_EQ(p.GetDataPtr(3), nullptr);
    EXPECT_EQ(p.GetDataType(3), -1);
}

TEST(PackageLoad, EntriesNumbersAndTypes)
{
    Bytes img = Image("pck01", Body(Sample(), Text("alphabetagamma")), false);
    std::string path = fxtest::ScratchPath("p.dat");
    ASSERT_TRUE(fxtest::WriteFile(path, img));
    FXPackage p;
    ASSERT_TRUE(p.Load(path.c_str()));
    EXPECT_EQ(p.ids.count, 3);
    EXPECT_EQ(p.records.count, 3);
    // 5 + 4 + 5 bytes of payload; the tables are not counted.
    EXPECT_EQ(p.dataSize, 14);
    // One more than the highest id, 7, and not the number of entries.
    EXPECT_EQ(p.baseId, 8);
    EXPECT_EQ(LoadedPayload(p.GetDataPtr(3)), "alpha");
    EXPECT_EQ(LoadedPayload(p.GetDataPtr(7)), "beta");
    EXPECT_EQ(LoadedPayload(p.GetDataPtr(5)), "gamma");
    EXPECT_EQ(p.GetDataPtr(4), nullptr);
    EXPECT_EQ(p.GetDataType(3), 1066);
    // This -1 is the stored type of entry 7, while the one for id 8 below means that there is no
    // such entry. The type alone cannot tell the two apart.
    EXPECT_EQ(p.GetDataType(7), -1);
    EXPECT_EQ(p.GetDataType(5), 1061);
    EXPECT_EQ(p.GetDataType(8), -1);

    // The same record comes back, rewound each time.
    FXPackageData* d = p.GetDataPtr(5);
    // The four bytes "gamm" are taken lowest byte first, which leaves only the last "a" of the
    // five.
    EXPECT_EQ(d->ReadInt(), static_cast<int>('g' | 'a' << 8 | 'm' << 16 | 'm' << 24));
    EXPECT_EQ(d->remaining, 1);
    FXPackageData* again = p.GetDataPtr(5);
    // Both calls hand out the same record object, so asking for an entry again also rewinds the
    // cursor of whoever still holds it.
    EXPECT_EQ(again, d);
    EXPECT_EQ(again->cur, again->start);
    EXPECT_EQ(again->remaining, 5);

    // The data area lives with the package, records point into it.
    EXPECT_EQ(memcmp(p.data, "alphabetagamma", 14), 0);
    EXPECT_EQ(p.GetDataPtr(7)->start, p.data + 5);

    // Loading from memory gives the same.
    FXPackage m;
    ASSERT_TRUE(m.LoadFromMemory(img.data(), img.size()));
    EXPECT_EQ(LoadedPayload(m.GetDataPtr(7)), "beta");
    EXPECT_EQ(m.baseId, 8);
}

TEST(PackageLoad, BaseNumberAndNames)
{
    // The expected base is a long long because an id of INT_MAX gives INT_MAX + 1, which does not
    // fit an int.
    struct Case {
        std::vector<int> ids;
        long long base;
    };
    // The base is the highest id plus one, but never below 0: {20, -3} gives 21, {-4, -1} gives 0,
    // and INT_MIN alone gives 0 as well.
    const Case cases[] = {{{}, 0},       {{3, 7, 5}, 8}, {{-4, -1}, 0},
                          {{0}, 1},      {{20, -3}, 21}, {{INT_MAX, 1}, INT_MAX + 1LL},
                          {{INT_MIN}, 0}};
    for (const auto& c : cases) {
        Tables t;
        t.ids = c.ids;
        // Offset 0 with size 0 is valid even in an empty data area, so only the ids matter in
        // these cases.
        t.offsets.assign(c.ids.size(), 0);
        t.sizes.assign(c.ids.size(), 0);
        t.types.assign(c.ids.size(), -1);
        Bytes img = Image("pck01", Body(t, Bytes()), false);
        FXPackage p;
        // A stale value, so that the 0 expected for the empty table has to be set by the load
        // itself.
        p.baseId = 99;
        ASSERT_TRUE(p.LoadFromMemory(img.data(), img.size()));
        EXPECT_EQ(p.baseId, c.base);
        EXPECT_EQ(p.ids.count, static_cast<int>(c.ids.size()));
    }

    // Names survive Load; new names are numbered behind the stored entries.
    Tables t{{20, 4}, {0, 0}, {0, 0}, {-1, -1}};
    Bytes img = Image("pck01", Body(t, Bytes()), false);
    FXPackage p;
    p.baseDir.Set("/assets");
    ASSERT_TRUE(p.LoadFromMemory(img.data(), img.size()));
    // Highest stored id 20 gives base 21, and the first name has index 0, so it gets 21 + 0.
    // Asking again finds the same name and adds none.
    EXPECT_EQ(p.BuildId("new.png"), 21);
    EXPECT_EQ(p.BuildId("new.png"), 21);
    ASSERT_TRUE(p.LoadFromMemory(img.data(), img.size()));
    // The second load computes base 21 again and keeps the name at index 0, so its number stays
    // the same.
    EXPECT_EQ(p.FindId("new.png"), 21);
    p.Destroy();
    // count is the number of names, not of entries. Destroy on a package clears the entries but
    // leaves the names and baseDir in place.
    EXPECT_EQ(p.count, 1);
    EXPECT_STREQ(p.baseDir.str, "/assets");
    ExpectEmpty(p);
    p.Destroy();
}

TEST(PackageLoad, HeaderFlags)
{
    // A body of 70 bytes or more, so that the transposition really moves the tables.
    Bytes body = Body(Sample(), Text("alphabetagamma"));
    // Each table takes 4 + 3 * 4 = 16 bytes, so the four tables fill exactly the first 64 of 78
    // bytes. The transposed square has side 8 and covers just these tables; the payload behind it
    // does not move.
    ASSERT_GE(body.size(), 64u);
    struct Case {
        const char* header;
        bool stored_transposed;
        bool loads;
    };
    // The header must begin with "pck01" in lower case. A lower-case s behind it marks a
    // transposed body, also with other letters in between; x or a capital S leaves the body as it
    // is.
    const Case cases[] = {
        {"pck01", false, true},  {"pck01s", true, true},  {"pck01xs", true, true},  {"pck01abcs", true, true},
        {"pck01x", false, true}, {"pck01S", false, true}, {"pck02", false, false},  {"pck0", false, false},
        {"", false, false},      {"PCK01", false, false}, {"spck01", false, false}, {"xpck01", false, false},
    };
    for (const auto& c : cases) {
        Bytes img = Image(c.header, body, c.stored_transposed);
        FXPackage p;
        // The result is compared with the expected one instead of asserted true, so that refused
        // headers run through the same loop.
        EXPECT_EQ(p.LoadFromMemory(img.data(), img.size()), c.loads) << c.header;
        if (c.loads) {
            EXPECT_EQ(LoadedPayload(p.GetDataPtr(7)), "beta") << c.header;
            EXPECT_EQ(p.baseId, 8) << c.header;
        } else {
            ExpectEmpty(p);
        }
    }
    // The same body read with the wrong flag does not give the entries.
    Bytes wrong = Image("pck01s", body, false);
    FXPackage p;
    // The return value is left unchecked on purpose of this test: what counts is that entry 7 does
    // not come back as "beta".
    p.LoadFromMemory(wrong.data(), wrong.size());
    EXPECT_NE(LoadedPayload(p.GetDataPtr(7)), "beta");
}

TEST(PackageLoad, Transposition)
{
    // Ten bytes hold a 3 x 3 square, whose rows 0 1 2, 3 4 5, 6 7 8 become 0 3 6, 1 4 7, 2 5 8.
    // The tenth byte lies outside and stays last.
    Bytes ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    fxPackageTranspose(ten.data(), ten.size());
    EXPECT_EQ(ten, (Bytes{0, 3, 6, 1, 4, 7, 2, 5, 8, 9}));
    // The largest square in three bytes has side 1, so nothing moves.
    Bytes three = {1, 2, 3};
    fxPackageTranspose(three.data(), three.size());
    EXPECT_EQ(three, (Bytes{1, 2, 3}));
    fxPackageTranspose(nullptr, 0);

    // Against the plain form, over sizes around the tile edges, and back again.
    for (size_t n : {1u, 4u, 63u * 63u, 64u * 64u, 64u * 64u + 5u, 65u * 65u - 1u, 130u * 130u + 7u,
                     200u * 200u, 1000u * 1000u + 999u}) {
        // Some sizes leave a tail behind the square: 65 * 65 - 1 is 4224 bytes, where the side is
        // still 64 and 128 bytes must stay in place.
        Bytes b(n);
        // i * 131 alone would repeat every 256 bytes, which is every four rows at side 64, and
        // could hide a row put in the wrong place. Adding i >> 8 shifts each block of 256.
        for (size_t i = 0; i < n; i++) b[i] = static_cast<unsigned char>(i * 131 + (i >> 8));
        Bytes want = NaiveTranspose(b);
        Bytes got = b;
        fxPackageTranspose(got.data(), got.size());
        ASSERT_EQ(got, want) << n;
        // The size is unchanged, so the side is the same and a second pass must restore the input.
        fxPackageTranspose(got.data(), got.size());
        ASSERT_EQ(got, b) << n;
    }

    struct Root {
        size_t n, s;
    };
    const size_t big = 4294967295ull;  // (2^32 - 1)^2 does not survive a double exactly
    // The rows sit on both sides of perfect squares, where a rounded root would be off by one. big
    // * big + 2 * big is (big + 1) squared minus 1, which equals SIZE_MAX for a 64-bit size_t;
    // squaring big + 1 itself would wrap to 0.
    const Root roots[] = {{0, 0},
                          {1, 1},
                          {3, 1},
                          {4, 2},
                          {10, 3},
                          {15, 3},
                          {16, 4},
                          {268435456, 16384},
                          {268435455, 16383},
                          {big * big, big},
                          {big * big - 1, big - 1},
                          {big * big + 2 * big, big},
                          {SIZE_MAX, big}};
    for (const auto& r : roots) EXPECT_EQ(fxIntSqrt(r.n), r.s) << r.n;
}

TEST(PackageLoad, BrokenFilesAreRefused)
{
    Bytes good = Body(Sample(), Text("alphabetagamma"));
    // Each case is a label for the failure message and a complete file image.
    std::vector<std::pair<const char*, Bytes>> cases;
    cases.push_back({"empty file", Bytes()});
    cases.push_back({"short length word", Bytes{5, 0, 0}});
    cases.push_back({"header length 1024", WithLength(1024, 2000)});
    cases.push_back({"header length -1", WithLength(-1, 100)});
    cases.push_back({"header length INT_MAX", WithLength(INT_MAX, 100)});
    cases.push_back({"header longer than file", WithLength(50, 10)});
    cases.push_back({"no tables", Image("pck01", Bytes(), false)});
    {
        // A package without entries still needs four zero counts; here the fourth is absent.
        Bytes b;
        PutInt(b, 0);
        PutInt(b, 0);  // three tables only
        PutInt(b, 0);
        cases.push_back({"three tables", Image("pck01", b, false)});
    }
    {
        // Two sizes against three ids, offsets and types. Each table can be read in full, so only
        // comparing the counts reveals the fault.
        Tables t = Sample();
        t.sizes.pop_back();
        cases.push_back({"unequal tables", Image("pck01", Body(t, Text("alphabetagamma")), false)});
    }
    {
        // 1000 ids would need 4000 bytes, and only 4 follow the count.
        Bytes b;
        PutInt(b, 1000);  // count beyond the body
        PutInt(b, 1);
        cases.push_back({"count beyond body", Image("pck01", b, false)});
    }
    {
        // The four counts agree with each other, so a test for equal counts alone would let them
        // through.
        Bytes b;
        PutInt(b, -1);
        PutInt(b, -1);
        PutInt(b, -1);
        PutInt(b, -1);
        cases.push_back({"negative counts", Image("pck01", b, false)});
    }
    {
        // Four bytes times INT_MAX overflows an int, so the size check must not be done in plain
        // int arithmetic.
        Bytes b;
        PutInt(b, INT_MAX);
        cases.push_back({"count INT_MAX", Image("pck01", b, false)});
    }
    {
        // The id and offset tables take 32 bytes. The 8 left hold the size count of 3 and a single
        // size.
        Bytes b(good.begin(), good.begin() + 40);  // cut inside the size table
        cases.push_back({"truncated tables", Image("pck01", b, false)});
    }
    for (auto& c : cases) {
        FXPackage p;
        // A sound image goes in first, so the refusal below must also clear what was loaded
        // before. The two Image calls build equal temporaries, and both live until the load has
        // returned.
        ASSERT_TRUE(p.LoadFromMemory(Image("pck01", good, false).data(), Image("pck01", good, false).size()));
        EXPECT_FALSE(p.LoadFromMemory(c.second.data(), c.second.size())) << c.first;
        ExpectEmpty(p);
        std::string path = fxtest::ScratchPath("bad.dat");
        ASSERT_TRUE(fxtest::WriteFile(path, c.second));
        // The same bytes must also be refused when they come from a file.
        EXPECT_FALSE(p.Load(path.c_str())) << c.first;
        ExpectEmpty(p);
    }
    FXPackage p;
    EXPECT_FALSE(p.Load(fxtest::ScratchPath("missing.dat").c_str()));
    EXPECT_FALSE(p.Load(nullptr));
    ExpectEmpty(p);
}

TEST(PackageLoad, EntriesOutsideTheDataAreaGiveNoRecord)
{
    // Data area of 10 bytes. Entries 1 and 6 are sound; the others point outside it.
    Tables t{{1, 2, 3, 4, 5, 6, 7, 8},
             {0, -1, 8, INT_MAX, 2, 10, 0, 5},
             {10, 2, 3, INT_MAX, -1, 0, 11, 5},
             {-1, 1066, 1069, -1, -1, 1078, -1, 1056}};
    Bytes img = Image("pck01", Body(t, Text("0123456789")), false);
    FXPackage p;
    // Entries with a bad range do not make the load fail; they stay in the tables and only lack a
    // usable record.
    ASSERT_TRUE(p.LoadFromMemory(img.data(), img.size()));
    EXPECT_EQ(p.ids.count, 8);
    EXPECT_EQ(p.records.count, 8);
    EXPECT_EQ(LoadedPayload(p.GetDataPtr(1)), "0123456789");
    ASSERT_NE(p.GetDataPtr(6), nullptr);  // empty entry at the very end
    EXPECT_EQ(p.GetDataPtr(6)->size, 0);
    // 5 + 5 ends exactly at the 10 bytes of the area, which is still inside.
    EXPECT_EQ(LoadedPayload(p.GetDataPtr(8)), "56789");
    // Entry 2 starts at -1, 3 ends at 8 + 3 = 11, 4 would overflow an int when offset and size are
    // added, 5 has a negative size, and 7 is 11 bytes long.
    for (int bad : {2, 3, 4, 5, 7}) EXPECT_EQ(p.GetDataPtr(bad), nullptr) << bad;
    EXPECT_EQ(p.GetDataType(3), 1069);  // the table keeps what was stored
    EXPECT_EQ(p.baseId, 9);
    // Their records cover nothing.
    EXPECT_EQ(static_cast<FXPackageData*>(p.records.items[3])->size, 0);
    EXPECT_EQ(static_cast<FXPackageData*>(p.records.items[3])->start, nullptr);

    // The first entry with a number decides, even when it is the broken one.
    Tables dup{{4, 4}, {50, 0}, {1, 1}, {-1, -1}};
    Bytes img2 = Image("pck01", Body(dup, Text("ab")), false);
    ASSERT_TRUE(p.LoadFromMemory(img2.data(), img2.size()));
    // The first entry 4 starts at 50 in an area of two bytes. The second one is in range but is
    // not used as a fallback.
    EXPECT_EQ(p.GetDataPtr(4), nullptr);
    Tables dup2{{4, 4}, {1, 0}, {1, 1}, {1066, 1061}};
    Bytes img3 = Image("pck01", Body(dup2, Text("ab")), false);
    ASSERT_TRUE(p.LoadFromMemory(img3.data(), img3.size()));
    // Offset 1 of "ab" is "b". Record and type both come from the first of the two entries.
    EXPECT_EQ(LoadedPayload(p.GetDataPtr(4)), "b");
    EXPECT_EQ(p.GetDataType(4), 1066);
}

}  // namespace

namespace {

// Opening reads each record when asked: every entry answers as a loaded package does, records
// dropped are read again, and what Load refuses Open refuses.
TEST(PackageOpen, RecordsReadOnDemandMatchTheLoadedPackage)
{
    // Ids 1, 6 and 8 lie inside the ten data bytes; 2, 3, 4, 5 and 7 do not and must answer null
    // here too.
    Tables outside{{1, 2, 3, 4, 5, 6, 7, 8},
                   {0, -1, 8, INT_MAX, 2, 10, 0, 5},
                   {10, 2, 3, INT_MAX, -1, 0, 11, 5},
                   {-1, 1066, 1069, -1, -1, 1078, -1, 1056}};
    struct Case {
        const char* what;
        Bytes image;
    } cases[] = {
        {"plain", Image("pck01", Body(Sample(), Text("alphabetagamma")), false)},
        {"transposed", Image("pck01s", Body(Sample(), Text("alphabetagamma")), true)},
        {"entries outside the data area", Image("pck01", Body(outside, Text("0123456789")), false)},
    };
    for (const Case& c : cases) {
        std::string path = fxtest::ScratchPath("open.dat");
        ASSERT_TRUE(fxtest::WriteFile(path, c.image));
        // Both packages use the same file; the loaded one serves as the reference for the opened
        // one.
        FXPackage loaded, opened;
        ASSERT_TRUE(loaded.Load(path.c_str())) << c.what;
        ASSERT_TRUE(opened.Open(path.c_str())) << c.what;
        EXPECT_EQ(opened.baseId, loaded.baseId) << c.what;
        EXPECT_EQ(opened.dataSize, loaded.dataSize) << c.what;
        ASSERT_EQ(opened.ids.count, loaded.ids.count) << c.what;
        // DropRecords ends the first round, so the second has to fetch each record anew.
        for (int round = 0; round < 2; round++) {
            // Runs from 0 to 9 to take in ids that no case contains, along with the stored ones.
            for (int id = 0; id <= 9; id++) {
                EXPECT_EQ(LoadedPayload(opened.GetDataPtr(id)), LoadedPayload(loaded.GetDataPtr(id)))
                    << c.what << ", entry " << id << ", round " << round;
                EXPECT_EQ(opened.GetDataType(id), loaded.GetDataType(id)) << c.what << ", entry " << id;
            }
            opened.DropRecords();
        }
    }

    // A record is rewound when asked again, and freed by DropRecords.
    std::string path = fxtest::ScratchPath("open.dat");
    ASSERT_TRUE(fxtest::WriteFile(path, Image("pck01", Body(Sample(), Text("alphabetagamma")), false)));
    FXPackage p;
    ASSERT_TRUE(p.Open(path.c_str()));
    // An opened package keeps no data area in memory, although dataSize still tells its length.
    EXPECT_EQ(p.data, nullptr);
    FXPackageData* d = p.GetDataPtr(5);
    ASSERT_NE(d, nullptr);
    d->ReadInt();
    // ReadInt had left one byte; asking again rewinds to all five.
    EXPECT_EQ(p.GetDataPtr(5)->remaining, 5);
    p.DropRecords();
    // The record object outlives DropRecords and is only emptied, so an old pointer to it can
    // still be looked at but has no bytes until the entry is asked for again.
    EXPECT_EQ(d->start, nullptr);
    EXPECT_EQ(d->size, 0);

    // The file cut short after opening: the record it no longer holds in full answers null (its
    // bytes lie beyond what the stream buffers).
    Tables big{{3, 5}, {0, 5}, {5, 100000}, {-1, -1}};
    Bytes area = Text("alpha");
    // 5 bytes for entry 3 and 100000 for entry 5, matching the sizes in the table.
    area.resize(100005, 'x');
    ASSERT_TRUE(fxtest::WriteFile(path, Image("pck01", Body(big, area), false)));
    ASSERT_TRUE(p.Open(path.c_str()));
    EXPECT_EQ(LoadedPayload(p.GetDataPtr(3)), "alpha");
    // Entry 5 now has 99990 of its 100000 bytes. Its range was valid when the file was opened, so
    // only the read itself can notice.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 10);
    EXPECT_EQ(p.GetDataPtr(5), nullptr);
    // The failed read of one entry must not spoil the others.
    EXPECT_EQ(LoadedPayload(p.GetDataPtr(3)), "alpha");
}

TEST(PackageOpen, BrokenFilesAreRefused)
{
    Bytes good = Body(Sample(), Text("alphabetagamma"));
    Bytes threeTables, beyond, negative, intMax;
    // Three zero counts, so the type table is missing.
    for (int v : {0, 0, 0}) PutInt(threeTables, v);
    for (int v : {1000, 1}) PutInt(beyond, v);
    for (int v : {-1, -1, -1, -1}) PutInt(negative, v);
    PutInt(intMax, INT_MAX);
    Tables unequal = Sample();
    unequal.sizes.pop_back();
    std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty file", Bytes()},
        {"short length word", Bytes{5, 0, 0}},
        {"header length 1024", WithLength(1024, 2000)},
        {"header length -1", WithLength(-1, 100)},
        {"header length INT_MAX", WithLength(INT_MAX, 100)},
        {"header longer than file", WithLength(50, 10)},
        {"not pck01", Image("pck02", good, false)},
        {"no tables", Image("pck01", Bytes(), false)},
        {"three tables", Image("pck01", threeTables, false)},
        {"unequal tables", Image("pck01", Body(unequal, Text("alphabetagamma")), false)},
        {"count beyond body", Image("pck01", beyond, false)},
        {"negative counts", Image("pck01", negative, false)},
        {"count INT_MAX", Image("pck01", intMax, false)},
        {"truncated tables", Image("pck01", Bytes(good.begin(), good.begin() + 40), false)},
    };
    // The good package has its own path, so writing the bad file does not touch the one that is
    // open.
    std::string goodPath = fxtest::ScratchPath("good.dat");
    ASSERT_TRUE(fxtest::WriteFile(goodPath, Image("pck01", good, false)));
    for (auto& c : cases) {
        FXPackage p;
        ASSERT_TRUE(p.Open(goodPath.c_str()));
        // Reads one record, so that the refused Open has a record as well as tables to clear.
        ASSERT_NE(p.GetDataPtr(3), nullptr);
        std::string path = fxtest::ScratchPath("bad.dat");
        ASSERT_TRUE(fxtest::WriteFile(path, c.second));
        EXPECT_FALSE(p.Open(path.c_str())) << c.first;
        ExpectEmpty(p);
        // After a refusal neither the earlier file nor the new one is kept open.
        EXPECT_EQ(p.file, nullptr) << c.first;
    }
    FXPackage p;
    EXPECT_FALSE(p.Open(fxtest::ScratchPath("missing.dat").c_str()));
    EXPECT_FALSE(p.Open(nullptr));
    ExpectEmpty(p);
}

}  // namespace
