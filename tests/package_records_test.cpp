// The package record cursor (readers that stop short, strings, arrays, writers) and the name server.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "package/package.h"

namespace {

// Little-endian record bytes built field by field.
struct Rec {
    std::vector<unsigned char> b;
    // Copies the bytes as they lie in memory, so the record is little-endian only on a
    // little-endian host. The builders return the record itself, which allows them to be chained.
    Rec& Int(int v) { return Raw(&v, 4); }
    Rec& Float(float v) { return Raw(&v, 4); }
    Rec& Double(double v) { return Raw(&v, 8); }
    Rec& Byte(unsigned char v) { return Raw(&v, 1); }
    // A length word and then the text, without a terminator.
    Rec& Str(const std::string& s) { return Int(static_cast<int>(s.size())).Raw(s.data(), s.size()); }
    // The other builders all end up here; p must point to at least n readable bytes.
    Rec& Raw(const void* p, size_t n)
    {
        const unsigned char* c = static_cast<const unsigned char*>(p);
        b.insert(b.end(), c, c + n);
        return *this;
    }
};

TEST(PackageData, ScalarReadersStopShortWithoutMoving)
{
    Rec r;
    r.Int(-123456).Float(2.5f).Double(-1.25).Byte(1).Byte(2).Byte(0);
    unsigned char tail[3] = {1, 7, 9};
    r.Raw(tail, 3);
    FXPackageData d;
    d.InitData(r.b.data(), static_cast<int>(r.b.size()));
    // 4 + 4 + 8 bytes of numbers, three single bytes and the tail of three.
    EXPECT_EQ(d.size, 22);
    EXPECT_EQ(d.ReadInt(), -123456);
    EXPECT_EQ(d.ReadFloat(), 2.5f);
    EXPECT_EQ(d.ReadDouble(), -1.25);
    EXPECT_TRUE(d.ReadBool());
    EXPECT_FALSE(d.ReadBool());  // 2 is not true
    EXPECT_FALSE(d.ReadBool());
    ASSERT_EQ(d.remaining, 3);
    // Three bytes left: the wider readers give their empty value and do not move.
    EXPECT_EQ(d.ReadInt(), 0);
    EXPECT_EQ(d.ReadFloat(), 0.0f);
    EXPECT_EQ(d.ReadDouble(), 0.0);
    float f4[4] = {1, 2, 3, 4};
    // ReadFloat4 has no return value to signal a shortage; it leaves the caller's array as it was.
    d.ReadFloat4(f4);
    EXPECT_EQ(f4[3], 4.0f);
    EXPECT_EQ(d.remaining, 3);
    EXPECT_TRUE(d.ReadBool());  // the first of the three bytes
    EXPECT_EQ(d.remaining, 2);
    // Two bytes are left, so a block of three is refused whole and not shortened.
    EXPECT_EQ(d.ReadBlc(3), nullptr);
    unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(d.ReadCopyBlc(out, 3), nullptr);
    EXPECT_EQ(out[0], 0xEE);
    // The tail starts at offset 19 and its first byte is already read, so the copy begins at 20.
    // The result points into the record, while out receives the bytes.
    EXPECT_EQ(d.ReadCopyBlc(out, 2), d.start + 20);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 9);
    EXPECT_EQ(out[2], 0xEE);
    EXPECT_EQ(d.remaining, 0);
    EXPECT_FALSE(d.ReadBool());
    // A block of no bytes is valid even at the very end and gives the current position, whereas a
    // negative length gives null.
    EXPECT_EQ(d.ReadBlc(0), d.start + 22);
    EXPECT_EQ(d.ReadBlc(-1), nullptr);
    EXPECT_EQ(d.ReadCopyBlc(out, -4), nullptr);

    d.Reseek();
    EXPECT_EQ(d.remaining, 22);
    EXPECT_EQ(d.cur, d.start);
    EXPECT_EQ(d.ReadBlc(4), d.start);
    EXPECT_EQ(d.cur, d.start + 4);
}

TEST(PackageData, Float4AndEmptyCursor)
{
    Rec r;
    for (float v : {0.25f, 0.5f, 0.75f, 1.0f}) r.Float(v);
    // One byte short of the 16 that four floats need.
    r.Raw("abcdefghijklmno", 15);
    FXPackageData d;
    d.InitData(r.b.data(), static_cast<int>(r.b.size()));
    float c[4] = {0, 0, 0, 0};
    d.ReadFloat4(c);
    EXPECT_EQ(c[0], 0.25f);
    EXPECT_EQ(c[3], 1.0f);
    float keep[4] = {9, 9, 9, 9};
    d.ReadFloat4(keep);  // 15 bytes left
    EXPECT_EQ(keep[0], 9.0f);
    EXPECT_EQ(d.remaining, 15);

    // Never given any data: the readers must work on such a cursor and find nothing.
    FXPackageData empty;
    EXPECT_EQ(empty.ReadInt(), 0);
    EXPECT_EQ(empty.ReadBlc(1), nullptr);
    // Preset text, to show that a failed read empties the string instead of leaving it.
    FXStr s("x");
    empty.ReadString(&s);
    EXPECT_TRUE(s.IsEmpty());
    // The stated size of 100 is dropped, otherwise the readers would follow the null pointer.
    empty.InitData(nullptr, 100);  // no bytes behind a null pointer
    EXPECT_EQ(empty.size, 0);
}

TEST(PackageData, Strings)
{
    // consumed is how far the cursor must move, length word included. A null want marks the long
    // string, which is checked by its last kept character.
    struct Case {
        Rec rec;
        const char* want;
        int consumed;
    };
    std::string big(1500, 'q');
    // Index 1022 is the last of the 1023 characters that are kept, so the Z proves where the cut
    // falls.
    big[1022] = 'Z';
    Case cases[] = {
        {Rec().Str("hello").Int(77), "hello", 9},
        {Rec().Int(0).Int(77), "", 4},
        {Rec().Int(-5).Int(77), "", 4},
        {Rec().Int(6).Raw("abc", 3), "", 7},  // length beyond the record
        {Rec().Int(0x7FFFFFFF).Raw("abc", 3), "", 7},
        {Rec().Str(big).Int(77), nullptr, 1504},           // cut at 1023, the rest skipped
        {Rec().Raw("ab", 2), "", 0},                       // no room for a length word
        {Rec().Int(5).Raw("ab\0cd", 5).Int(77), "ab", 9},  // a zero byte ends the text
    };
    for (auto& c : cases) {
        FXPackageData d;
        d.InitData(c.rec.b.data(), static_cast<int>(c.rec.b.size()));
        FXStr s("previous");
        d.ReadString(&s);
        // The cursor moves by the stated length and not by the text kept: the long string takes 4
        // + 1500 = 1504 bytes and "ab\0cd" takes 9. A length beyond the record uses up all that is
        // left.
        EXPECT_EQ(d.cur - d.start, c.consumed);
        if (c.want) {
            EXPECT_STREQ(s.str, c.want);
            EXPECT_EQ(s.len, static_cast<int>(strlen(c.want)));
        } else {
            EXPECT_EQ(s.len, 1023);
            EXPECT_EQ(s.str[1022], 'Z');
            EXPECT_EQ(s.str[1023], 0);
        }
        // Where a word follows the string it must be read intact; the other cases leave fewer than
        // four bytes.
        if (d.remaining >= 4) {
            EXPECT_EQ(d.ReadInt(), 77);
        }
    }
}

TEST(PackageData, IntAndFloatArrays)
{
    {
        Rec r;
        r.Int(3).Int(10).Int(-20).Int(30).Int(99);
        FXPackageData d;
        d.InitData(r.b.data(), static_cast<int>(r.b.size()));
        FXArray a;
        a.PushInt(5);  // replaced
        d.ReadArray(&a);
        ASSERT_EQ(a.count, 3);
        EXPECT_EQ(a.GetInt(0), 10);
        EXPECT_EQ(a.GetInt(1), -20);
        EXPECT_EQ(a.GetInt(2), 30);
        // The cursor stands right behind the three items, 16 bytes in.
        EXPECT_EQ(d.ReadInt(), 99);
    }
    {
        Rec r;  // only the count: three zeros
        r.Int(3);
        FXPackageData d;
        d.InitData(r.b.data(), static_cast<int>(r.b.size()));
        FXArray a;
        d.ReadArray(&a);
        ASSERT_EQ(a.count, 3);
        for (int i = 0; i < 3; i++) EXPECT_EQ(a.GetInt(i), 0);
    }
    {
        Rec r;  // items run short: stated count, zeros behind the real ones, float form
        // Nine bytes follow the count of 4, enough for two floats. The odd byte is not consumed.
        r.Int(4).Float(1.5f).Float(-2.0f).Byte(7);
        FXPackageData d;
        d.InitData(r.b.data(), static_cast<int>(r.b.size()));
        FXFloatArray a;
        a.Push(42);
        d.ReadFloatArray(&a);
        ASSERT_EQ(a.count, 4);
        EXPECT_EQ(a.items[0], 1.5f);
        EXPECT_EQ(a.items[1], -2.0f);
        EXPECT_EQ(a.items[2], 0.0f);
        EXPECT_EQ(a.items[3], 0.0f);
        EXPECT_EQ(d.remaining, 1);
    }
    // The last value is INT_MIN, spelled this way because 2147483648 does not fit an int. Zero and
    // negative counts use up the count word alone, so 55 comes next.
    for (int count : {-1, 0, -2147483647 - 1}) {
        Rec r;
        r.Int(count).Int(55);
        FXPackageData d;
        d.InitData(r.b.data(), static_cast<int>(r.b.size()));
        FXArray a;
        a.PushInt(1);
        d.ReadArray(&a);
        EXPECT_EQ(a.count, 0);
        EXPECT_EQ(d.ReadInt(), 55);
    }
    {
        Rec r;  // fewer than four bytes: empty array, nothing consumed
        r.Byte(3).Byte(0);
        FXPackageData d;
        d.InitData(r.b.data(), static_cast<int>(r.b.size()));
        FXFloatArray a;
        a.Push(1);
        d.ReadFloatArray(&a);
        EXPECT_EQ(a.count, 0);
        EXPECT_EQ(d.remaining, 2);
    }
}

TEST(PackageData, AbsurdCountsDoNotAllocate)
{
    // A count that the record cannot nearly hold yields an empty array and ends the record.
    for (int count : {0x7FFFFFFF, 100000000, 65536 + 3}) {
        // Two items are present, so even the smallest count, 65539, claims 65537 more than there
        // are, one above the 65536 that are tolerated.
        Rec r;
        r.Int(count).Int(1).Int(2);
        FXPackageData d;
        d.InitData(r.b.data(), static_cast<int>(r.b.size()));
        FXArray a;
        d.ReadArray(&a);
        EXPECT_EQ(a.count, 0) << count;
        // Capacity 0 shows that no storage was taken for the claimed items.
        EXPECT_EQ(a.capacity, 0) << count;
        EXPECT_EQ(d.remaining, 0);
        // The refused count moved the cursor to the end, so it is set back before the next reader
        // sees the same bytes.
        d.Reseek();
        FXFloatArray fa;
        d.ReadFloatArray(&fa);
        EXPECT_EQ(fa.count, 0);
        d.Reseek();
        FXStrArray sa;
        d.ReadStringArray(&sa);
        EXPECT_EQ(sa.count, 0);
        EXPECT_EQ(d.remaining, 0);
    }
    // Up to 65536 items beyond what is there still keep the stated count.
    Rec r;
    // 65538 stated and 2 present, exactly 65536 missing: the largest gap that is still filled with
    // zeros.
    r.Int(65536 + 2).Int(8).Int(9);
    FXPackageData d;
    d.InitData(r.b.data(), static_cast<int>(r.b.size()));
    FXArray a;
    d.ReadArray(&a);
    ASSERT_EQ(a.count, 65538);
    EXPECT_EQ(a.GetInt(0), 8);
    EXPECT_EQ(a.GetInt(1), 9);
    EXPECT_EQ(a.GetInt(65537), 0);
}

TEST(PackageData, StringArrays)
{
    Rec r;
    // The fourth string claims 100 bytes with only two left. It still counts as an item, so the
    // array keeps its stated length of 4.
    r.Int(4).Str("one").Str("").Str("three").Int(100).Raw("xy", 2);
    FXPackageData d;
    d.InitData(r.b.data(), static_cast<int>(r.b.size()));
    FXStrArray a;
    a.Push("old");
    d.ReadStringArray(&a);
    ASSERT_EQ(a.count, 4);
    EXPECT_STREQ(a.items[0], "one");
    EXPECT_EQ(a.items[1], nullptr);  // an empty string is a null item
    EXPECT_STREQ(a.items[2], "three");
    EXPECT_EQ(a.items[3], nullptr);  // its length ran past the end
    EXPECT_EQ(d.remaining, 0);
}

TEST(PackageData, Writers)
{
    // Room for the array, 4 + 2 * 4 = 12 bytes, one int of 4, and 2 bytes too few for another.
    unsigned char buf[18];
    // A known fill, so that bytes which must not be written can be recognised.
    memset(buf, 0xCC, sizeof buf);
    FXPackageData w;
    w.InitData(buf, sizeof buf);
    FXArray a;
    a.PushInt(7);
    a.PushInt(-8);
    w.WriteArray(&a);
    EXPECT_EQ(w.remaining, 6);
    w.WriteInt(0x11223344);
    EXPECT_EQ(w.remaining, 2);
    w.WriteInt(5);  // no room: nothing written
    EXPECT_EQ(buf[16], 0xCC);
    EXPECT_EQ(buf[17], 0xCC);
    FXPackageData r;
    r.InitData(buf, sizeof buf);
    FXArray back;
    // Reading back what was written shows that writers and readers agree on the layout.
    r.ReadArray(&back);
    ASSERT_EQ(back.count, 2);
    EXPECT_EQ(back.GetInt(0), 7);
    EXPECT_EQ(back.GetInt(1), -8);
    EXPECT_EQ(r.ReadInt(), 0x11223344);

    unsigned char small[4];
    FXPackageData w2;
    w2.InitData(small, 4);
    FXArray none;  // no storage: count 0
    // An array without items is written as its zero count, which exactly fills the four bytes.
    w2.WriteArray(&none);
    int v;
    memcpy(&v, small, 4);
    EXPECT_EQ(v, 0);
    w2.WriteArray(&a);  // nothing fits any more
    EXPECT_EQ(w2.remaining, 0);
    unsigned char three[3] = {1, 2, 3};
    FXPackageData w3;
    w3.InitData(three, 3);
    // Not even the count word fits into three bytes, so the buffer must stay as it is.
    w3.WriteArray(&a);
    EXPECT_EQ(three[0], 1);
}

TEST(NameServer, Numbers)
{
    FXNameServer ns;
    // Looking up an unknown name gives -1 and does not register it.
    EXPECT_EQ(ns.FindId("a.png"), -1);
    EXPECT_EQ(ns.count, 0);
    EXPECT_EQ(ns.BuildId("a.png"), 0);
    EXPECT_EQ(ns.BuildId("b.png"), 1);
    EXPECT_EQ(ns.BuildId("a.png"), 0);
    EXPECT_EQ(ns.BuildId("A.png"), 2);  // case-sensitive
    EXPECT_EQ(ns.BuildId(""), 3);
    EXPECT_EQ(ns.BuildId(nullptr), 3);  // null and empty are the same name
    EXPECT_EQ(ns.FindId("b.png"), 1);
    ns.baseId = 21;
    // A number is baseId plus the index of the name, worked out when asked: 21 + 1. Changing
    // baseId therefore renumbers the names already known.
    EXPECT_EQ(ns.FindId("b.png"), 22);
    // Four names are known, so "c" gets index 4 and the number 21 + 4.
    EXPECT_EQ(ns.BuildId("c"), 25);
    ns.baseId = 0x7FFFFFFF - 4;  // "c" is name 4: the last number there is
    EXPECT_EQ(ns.FindId("c"), 0x7FFFFFFF);
    // "d" would have index 5 and so a number one above the int maximum. It is refused and not
    // stored, which is why count stays at 5.
    EXPECT_EQ(ns.BuildId("d"), -1);  // numbers never overflow or repeat
    EXPECT_EQ(ns.FindId("d"), -1);
    EXPECT_EQ(ns.count, 5);
    ns.baseId = 0x7FFFFFFF;
    EXPECT_EQ(ns.FindId("a.png"), 0x7FFFFFFF);
    // Index 0 still fits on top of this base, index 4 does not, so a name that is stored can be
    // without a number.
    EXPECT_EQ(ns.FindId("c"), -1);
    ns.Destroy();
    EXPECT_EQ(ns.count, 0);
    EXPECT_EQ(ns.baseId, 0);
    ns.Destroy();
}

}  // namespace
