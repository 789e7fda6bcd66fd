// The four growable arrays: growth, editing, byte-exact encodings and bad records.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/arrays.h"
#include "testutil.h"

namespace {

using fxtest::Bytes;
using fxtest::PutInt;

// Encodes the listed values one after another through PutInt, giving the expected bytes of the
// integer words in a record. Float items are written here as their bit patterns and string lengths
// as plain ints, so the same helper serves the array types that are saved and loaded.
Bytes Ints(std::initializer_list<int> v)
{
    Bytes b;
    for (int x : v) PutInt(b, x);
    return b;
}

// Takes its first argument by value, so the appended copy is returned and nested calls can build a
// record from left to right without changing the pieces.
Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The characters alone, without a terminating zero, as the string records hold them.
Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Runs a save callback on a scratch file and returns the bytes that reached it. The file is closed
// before it is read back, because the stream may still hold buffered bytes until then.
template <class F>
Bytes Written(F save)
{
    std::string p = fxtest::ScratchPath("out.bin");
    FILE* f = std::fopen(p.c_str(), "wb");
    save(f);
    std::fclose(f);
    return fxtest::ReadFile(p);
}

// Offers the same bytes to a loader either as a regular file, whose size can be found out
// beforehand, or as a pipe, which can't be measured or rewound. f stays null when the pipe can't
// be set up, so tests check it before loading.
struct InFile {
    FILE* f = nullptr;
    InFile(const Bytes& b, bool asPipe)
    {
        if (asPipe) {
            int fd[2];
            if (pipe(fd) != 0) return;
            // The whole input is written before anything reads, so it must fit the pipe's buffer
            // or this write would block the test. The largest input here is 101 ints, about 400
            // bytes.
            if (!b.empty() && write(fd[1], b.data(), b.size()) != static_cast<ssize_t>(b.size())) return;
            // The reader meets end of file only once the write end is closed; left open, a load
            // that runs out of bytes would wait forever.
            close(fd[1]);
            // The stream takes over the descriptor, so the destructor's fclose closes the read end
            // too.
            f = fdopen(fd[0], "rb");
        } else {
            std::string p = fxtest::ScratchPath("in.bin");
            fxtest::WriteFile(p, b);
            f = std::fopen(p.c_str(), "rb");
        }
    }
    ~InFile()
    {
        if (f) std::fclose(f);
    }
};

TEST(Array, GrowthSteps)
{
    FXArray a;
    EXPECT_EQ(a.step, 1);
    EXPECT_EQ(a.items, nullptr);
    std::vector<int> caps;
    for (int i = 0; i < 4; i++) {
        a.PushInt(i);
        caps.push_back(a.capacity);
    }
    EXPECT_EQ(caps, (std::vector<int>{1, 2, 3, 4}));
    // With a step of 16 the buffer grows when a push finds it full: the 17th item takes it to 32
    // and the 33rd to 48.
    FXArray b(16);
    caps.clear();
    for (int i = 0; i < 33; i++) {
        b.PushInt(i);
        if (caps.empty() || caps.back() != b.capacity) caps.push_back(b.capacity);
    }
    EXPECT_EQ(caps, (std::vector<int>{16, 32, 48}));
    for (int i = 0; i < 33; i++) EXPECT_EQ(b.GetInt(i), i);

    b.Realloc(10);  // never shrinks
    EXPECT_EQ(b.capacity, 48);
    // An explicit size is taken exactly, not rounded up to a multiple of the step, which would
    // give 112.
    b.Realloc(100);
    EXPECT_EQ(b.capacity, 100);
    EXPECT_EQ(b.count, 33);
    for (int i = 33; i < 100; i++) EXPECT_EQ(b.items[i], nullptr);  // fresh slots are zero
    b.PushVoid();
    EXPECT_EQ(b.count, 34);
    EXPECT_EQ(b.items[33], nullptr);

    // RemoveAll only empties the array and keeps its buffer for reuse, while DestroyBuf frees the
    // buffer but keeps the step for later growth.
    b.RemoveAll();
    EXPECT_EQ(b.count, 0);
    EXPECT_EQ(b.capacity, 100);
    b.DestroyBuf();
    EXPECT_EQ(b.items, nullptr);
    EXPECT_EQ(b.capacity, 0);
    EXPECT_EQ(b.step, 16);
    // A second call on an array without a buffer must do no harm.
    b.DestroyBuf();
}

// A step of zero or less would never make room if it were added to the capacity as it is, so
// growth has to use at least one slot while the step field keeps the value it was given.
TEST(Array, StepBelowOneGrowsOneSlotAtATime)
{
    for (int step : {0, -1, -1000}) {
        SCOPED_TRACE(step);
        FXArray a(step);
        FXStrArray s(step);
        FXFloatArray f(step);
        for (int i = 0; i < 3; i++) {
            a.PushInt(i);
            s.Push("x");
            f.Push(static_cast<float>(i));
            EXPECT_EQ(a.capacity, i + 1);
            EXPECT_EQ(s.capacity, i + 1);
            EXPECT_EQ(f.capacity, i + 1);
        }
        a.PushVoid();
        EXPECT_EQ(a.count, 4);
        EXPECT_EQ(a.capacity, 4);
        EXPECT_EQ(a.GetInt(2), 2);
        EXPECT_STREQ(s.Last(), "x");
        EXPECT_EQ(f.Last(), 2.0f);
        EXPECT_EQ(a.step, step);  // the owner's value is kept
    }
}

TEST(Array, Editing)
{
    // On an empty array the accessors return null and Pop leaves the count at 0 instead of taking
    // it below.
    FXArray a;
    EXPECT_EQ(a.Pop(), nullptr);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.First(), nullptr);
    EXPECT_EQ(a.Last(), nullptr);
    EXPECT_TRUE(a.IsEmpty());
    for (int i = 1; i <= 3; i++) a.PushInt(i);  // full: count == capacity == 3
    a.Insert(0, reinterpret_cast<void*>(9));
    EXPECT_EQ(a.capacity, 4);  // exactly one more slot
    // Position -1 means the end, and so does any position at or past the count. Starting from 9 1
    // 2 3, these three calls append 7, 8 and 6 in that order.
    a.Insert(-1, reinterpret_cast<void*>(7));
    a.Insert(a.count + 5, reinterpret_cast<void*>(8));
    a.Insert(a.count, reinterpret_cast<void*>(6));
    a.Insert(-2, reinterpret_cast<void*>(5));  // not a position: ignored
    auto ints = [&] {
        std::vector<int> v;
        for (int i = 0; i < a.count; i++) v.push_back(a.GetInt(i));
        return v;
    };
    EXPECT_EQ(ints(), (std::vector<int>{9, 1, 2, 3, 7, 8, 6}));
    EXPECT_EQ(a.FindposInt(3), 3);
    EXPECT_EQ(a.FindposInt(42), -1);
    // Moves that would leave the array, a move by 0 and positions outside it change nothing, as
    // the unchanged list below shows.
    a.MovePos(a.count - 1, 1);
    a.MovePos(0, -1);
    a.MovePos(2, 0);
    a.MovePos(-1, 1);
    a.MovePos(a.count, -1);
    EXPECT_EQ(ints(), (std::vector<int>{9, 1, 2, 3, 7, 8, 6}));
    // A move swaps neighbours: 9 and 1 trade places at the front, then 8 and 6 at the back.
    a.MovePos(0, 1);
    a.MovePos(a.count - 1, -1);
    EXPECT_EQ(ints(), (std::vector<int>{1, 9, 2, 3, 7, 6, 8}));
    a.PushInt(2);
    a.Remove(reinterpret_cast<void*>(2));  // the first one only
    EXPECT_EQ(ints(), (std::vector<int>{1, 9, 3, 7, 6, 8, 2}));
    // Removing a value that isn't there, or a position outside the array, is ignored. Of these
    // five calls only RemovePos(0) and RemovePos(a.count - 1) take something out, the 1 and the
    // last 2.
    a.Remove(reinterpret_cast<void*>(77));
    a.RemovePos(0);
    a.RemovePos(a.count - 1);
    a.RemovePos(a.count);
    a.RemovePos(-1);
    EXPECT_EQ(ints(), (std::vector<int>{9, 3, 7, 6, 8}));
    EXPECT_EQ(a.GetInt(0), 9);
    EXPECT_EQ(static_cast<int>(reinterpret_cast<intptr_t>(a.Last())), 8);
    EXPECT_EQ(static_cast<int>(reinterpret_cast<intptr_t>(a.Pop())), 8);
    EXPECT_EQ(a.count, 4);
    a.SetInt(0, -5);
    EXPECT_EQ(a.GetInt(0), -5);
}

// Pins the record format: a count word, then one 32-bit word per item, even though FXArray keeps
// its items in pointer-sized slots.
TEST(Array, EncodingIsByteExact)
{
    FXArray none;
    EXPECT_EQ(Written([&](FILE* f) { none.Save(f); }), Ints({0}));
    FXArray a;
    a.PushInt(1);
    a.PushInt(-2);
    a.PushInt(0x7fffffff);
    Bytes want = Ints({3, 1, -2, 0x7fffffff});
    EXPECT_EQ(Written([&](FILE* f) { a.Save(f); }), want);
    a.count = -1;  // a broken count writes an empty array
    EXPECT_EQ(Written([&](FILE* f) { a.Save(f); }), Ints({0}));

    InFile in(want, false);
    FXArray b;
    // An item already present shows that Load replaces the contents rather than appending to them.
    b.PushInt(99);
    ASSERT_TRUE(b.Load(in.f));
    ASSERT_EQ(b.count, 3);
    EXPECT_EQ(b.GetInt(0), 1);
    EXPECT_EQ(b.GetInt(1), -2);  // sign kept in the machine word
    EXPECT_EQ(reinterpret_cast<intptr_t>(b.items[1]), -2);
    EXPECT_EQ(b.GetInt(2), 0x7fffffff);

    FXFloatArray fa;
    EXPECT_EQ(Written([&](FILE* f) { fa.Save(f); }), Ints({0}));
    fa.Push(1.0f);
    fa.Push(-2.5f);
    // The IEEE 754 single-precision patterns of 1.0 and -2.5.
    Bytes fwant = Ints({2, 0x3f800000, static_cast<int>(0xc0200000u)});
    EXPECT_EQ(Written([&](FILE* f) { fa.Save(f); }), fwant);
    InFile fin(fwant, false);
    FXFloatArray fb;
    ASSERT_TRUE(fb.Load(fin.f));
    ASSERT_EQ(fb.count, 2);
    EXPECT_EQ(fb.items[0], 1.0f);
    EXPECT_EQ(fb.items[1], -2.5f);
}

// Each bad input, from a file and from a pipe: never out of bounds, empty array, false.
TEST(Array, BadRecordsLeaveTheArrayEmpty)
{
    // ok is what Load returns and count what the array holds afterwards. The two are checked
    // separately because a zero count is a valid record that also leaves the array empty. The
    // bytes are shared by the int and float loaders, since both use 32-bit items.
    struct Case {
        const char* what;
        Bytes bytes;
        bool ok;
        int count;
    } cases[] = {
        {"empty file", {}, false, 0},
        {"half a count", {3, 0}, false, 0},
        {"zero count", Ints({0}), true, 0},
        {"negative count", Ints({-3, 1, 2, 3}), false, 0},
        {"huge count", Ints({0x7fffffff, 1, 2}), false, 0},
        {"items cut short", Cat(Ints({3, 1, 2}), {7, 0}), false, 0},
        {"exact", Ints({2, 5, 6}), true, 2},
        {"extra bytes after", Ints({1, 5, 6}), true, 1},
    };
    for (bool asPipe : {false, true}) {
        for (Case& c : cases) {
            SCOPED_TRACE(std::string(asPipe ? "pipe: " : "file: ") + c.what);
            {
                InFile in(c.bytes, asPipe);
                ASSERT_NE(in.f, nullptr);
                FXArray a;
                // Filled beforehand, so a failed load must also drop the old contents to reach a
                // count of 0.
                a.PushInt(42);
                EXPECT_EQ(a.Load(in.f), c.ok);
                EXPECT_EQ(a.count, c.count);
                EXPECT_LE(a.count, a.capacity);
                if (c.count > 0) {
                    EXPECT_EQ(a.GetInt(0), 5);
                }
            }
            {
                InFile in(c.bytes, asPipe);
                FXFloatArray a;
                a.Push(4.0f);
                EXPECT_EQ(a.Load(in.f), c.ok);
                EXPECT_EQ(a.count, c.count);
                if (!asPipe) {
                    EXPECT_LE(a.capacity, 16);  // never sized from the bad count
                }
            }
        }
    }
    // The file position after a count the file can't hold: right behind the count word.
    InFile in(Ints({0x7fffffff, 1, 2}), false);
    FXArray a;
    EXPECT_FALSE(a.Load(in.f));
    EXPECT_EQ(std::ftell(in.f), 4);
    EXPECT_LT(a.capacity, 2);
}

TEST(Array, LargeArraysRoundTripAndLargeBadCounts)
{
    const int n = 200000;  // beyond one read block
    FXArray a(1024);
    FXFloatArray fa(1024);
    for (int i = 0; i < n; i++) {
        // The values run from -200000 to 399997, so both signs cross the block boundaries. The
        // float items are multiples of 0.5 up to 99999.5, which a float holds exactly, so
        // comparing them with == is sound.
        a.PushInt(i * 3 - n);
        fa.Push(i * 0.5f);
    }
    std::string p = fxtest::ScratchPath("large.bin");
    FILE* f = std::fopen(p.c_str(), "wb");
    // Two records lie back to back in one file, so the second Load succeeds only if the first
    // stops exactly at the end of its own record.
    a.Save(f);
    fa.Save(f);
    std::fclose(f);
    f = std::fopen(p.c_str(), "rb");
    FXArray b;
    FXFloatArray fb;
    ASSERT_TRUE(b.Load(f));
    ASSERT_TRUE(fb.Load(f));
    std::fclose(f);
    ASSERT_EQ(b.count, n);
    ASSERT_EQ(fb.count, n);
    EXPECT_EQ(b.capacity, n);  // one exact allocation
    for (int i = 0; i < n; i++) {
        ASSERT_EQ(b.GetInt(i), i * 3 - n);
        ASSERT_EQ(fb.items[i], i * 0.5f);
    }

    // A large count with only a few items behind it.
    Bytes bad = Ints({n});
    for (int i = 0; i < 100; i++) PutInt(bad, i);
    for (bool asPipe : {false, true}) {
        SCOPED_TRACE(asPipe ? "pipe" : "file");
        InFile in1(bad, asPipe), in2(bad, asPipe), in3(bad, asPipe);
        FXArray x;
        FXFloatArray y;
        EXPECT_FALSE(x.Load(in1.f));
        EXPECT_FALSE(y.Load(in2.f));
        EXPECT_EQ(x.count, 0);
        EXPECT_EQ(y.count, 0);
        EXPECT_LE(x.capacity, 65536);  // a file refuses up front; a pipe reads one block at most
        EXPECT_LE(y.capacity, 65536);
        // The same bytes are bad as strings too: each string needs at least a 4-byte length word,
        // so 400 bytes can't hold more than 100 of them.
        FXStrArray z;
        EXPECT_FALSE(z.Load(in3.f));
        EXPECT_EQ(z.count, 0);
        EXPECT_LE(z.capacity, 65536);
    }
}

TEST(StrArray, EditingAndNullItems)
{
    FXStrArray s;
    s.Push("a");
    s.Push("");
    s.Push(nullptr);
    s.Push("b");
    s.Push("a");
    EXPECT_EQ(s.count, 5);
    EXPECT_EQ(s.items[1], nullptr);  // empty texts are stored as null
    EXPECT_EQ(s.items[2], nullptr);
    // A search for an empty text and one for null both match the first null slot, here 1 rather
    // than 2.
    EXPECT_EQ(s.Findpos(""), 1);
    EXPECT_EQ(s.Findpos(nullptr), 1);
    EXPECT_EQ(s.Findpos("b"), 3);
    EXPECT_EQ(s.Findpos("B"), -1);
    EXPECT_EQ(s.Findpos(s.items[4]), 0);  // equal text found before the identical pointer
    const char* stored = s.items[3];
    EXPECT_EQ(s.Findpos(stored), 3);
    EXPECT_STREQ(s.First(), "a");
    EXPECT_STREQ(s.Last(), "a");

    s.Remove("a");  // the first of two
    EXPECT_EQ(s.count, 4);
    EXPECT_EQ(s.Findpos("a"), 3);
    // The later items shift down by one, so without clearing, slot 4 would still point to the text
    // that slot 3 now holds.
    EXPECT_EQ(s.items[4], nullptr);  // the freed last slot is cleared
    s.Insert(0, "z");
    s.Insert(-1, "end");
    s.Insert(100, "");
    EXPECT_STREQ(s.items[0], "z");
    EXPECT_STREQ(s.items[s.count - 2], "end");
    EXPECT_EQ(s.items[s.count - 1], nullptr);
    s.MovePos(0, 1);
    EXPECT_EQ(s.items[0], nullptr);
    EXPECT_STREQ(s.items[1], "z");
    // Change returns the newly stored text. It returns null for a position outside the array, but
    // also for a null text, so the result alone doesn't tell the two apart.
    char* c = s.Change(1, "changed");
    EXPECT_STREQ(c, "changed");
    EXPECT_EQ(s.items[1], c);
    EXPECT_EQ(s.Change(s.count, "x"), nullptr);
    EXPECT_EQ(s.Change(-1, "x"), nullptr);
    EXPECT_EQ(s.Change(1, nullptr), nullptr);
    int n = s.count;
    s.Pop();
    EXPECT_EQ(s.count, n - 1);
    EXPECT_EQ(s.items[n - 1], nullptr);
    s.RemovePos(0);
    s.RemovePos(99);
    int cap = s.capacity;
    s.RemoveAll();
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.capacity, cap);
    // Every slot up to the capacity is checked, not just those below the old count, as the buffer
    // outlives its texts and must keep no pointer to a freed one.
    for (int i = 0; i < cap; i++) EXPECT_EQ(s.items[i], nullptr);
    s.Pop();
    s.DestroyBuf();
    EXPECT_EQ(s.items, nullptr);
    EXPECT_EQ(s.step, 1);
    FXStrArray g(8);
    g.Push("x");
    EXPECT_EQ(g.capacity, 8);
}

// Pins the string record: the count, then for each item its length and its characters without a
// terminator. An empty item is a length of 0 with nothing behind it and comes back as null.
TEST(StrArray, EncodingIsByteExact)
{
    FXStrArray none;
    EXPECT_EQ(Written([&](FILE* f) { none.Save(f); }), Ints({0}));
    FXStrArray s;
    s.Push("ab");
    s.Push("");
    s.Push("xyz");
    Bytes want = Cat(Cat(Cat(Ints({3, 2}), Text("ab")), Ints({0, 3})), Text("xyz"));
    EXPECT_EQ(Written([&](FILE* f) { s.Save(f); }), want);

    InFile in(want, false);
    FXStrArray r;
    r.Push("old");
    ASSERT_TRUE(r.Load(in.f));
    ASSERT_EQ(r.count, 3);
    EXPECT_STREQ(r.items[0], "ab");
    EXPECT_EQ(r.items[1], nullptr);
    EXPECT_STREQ(r.items[2], "xyz");

    FXStrArray paths;
    paths.Push("/data/m/a.zm");
    paths.Push("/elsewhere/b.zm");
    paths.Push(nullptr);
    // A path below the given root loses that prefix, leaving the 6 characters of m/a.zm. One
    // outside it is written relative to the root, one level up from /data/, which makes 17
    // characters. A null item is still a length of 0.
    Bytes pwant =
        Cat(Cat(Ints({3, 6}), Text("m/a.zm")), Cat(Cat(Ints({17}), Text("../elsewhere/b.zm")), Ints({0})));
    EXPECT_EQ(Written([&](FILE* f) { paths.SaveShortPaths(f, "/data/"); }), pwant);
}

TEST(StrArray, BadRecordsLeaveTheArrayEmpty)
{
    struct Case {
        const char* what;
        Bytes bytes;
        bool ok;
        int count;
    } cases[] = {
        {"empty file", {}, false, 0},
        {"negative count", Ints({-1}), false, 0},
        {"huge count", Ints({0x7fffffff, 0, 0}), false, 0},
        {"string beyond the file", Cat(Cat(Ints({2, 1}), Text("a")), Cat(Ints({1000}), Text("short"))), false,
         0},
        {"huge string length", Cat(Ints({1, 0x7fffffff}), Text("abc")), false, 0},
        {"missing second string", Cat(Ints({2, 1}), Text("a")), false, 0},
        {"negative length is a null item", Cat(Ints({2, -7, 1}), Text("q")), true, 2},
        {"exact", Cat(Ints({1, 1}), Text("q")), true, 1},
    };
    for (bool asPipe : {false, true}) {
        for (Case& c : cases) {
            SCOPED_TRACE(std::string(asPipe ? "pipe: " : "file: ") + c.what);
            InFile in(c.bytes, asPipe);
            ASSERT_NE(in.f, nullptr);
            FXStrArray s;
            s.Push("previous");
            EXPECT_EQ(s.Load(in.f), c.ok);
            EXPECT_EQ(s.count, c.count);
            if (c.count > 0) {
                EXPECT_STREQ(s.items[c.count - 1], "q");
            }
            if (!asPipe) {
                EXPECT_LE(s.capacity, 16);
            }
        }
    }
}

// An empty float array answers 0, which a caller can't tell from a stored 0 without asking
// IsEmpty.
TEST(FloatArray, Editing)
{
    FXFloatArray a(4);
    EXPECT_EQ(a.Pop(), 0.0f);
    EXPECT_EQ(a.First(), 0.0f);
    EXPECT_EQ(a.Last(), 0.0f);
    for (float v : {1.f, 2.f, 3.f, 4.f}) a.Push(v);
    EXPECT_EQ(a.capacity, 4);
    // Insert into a full array adds a single slot whatever the step is, so the capacity goes from
    // 4 to 5, not 8.
    a.Insert(1, 9.f);
    EXPECT_EQ(a.capacity, 5);
    a.Insert(-1, 8.f);
    EXPECT_EQ(a.capacity, 9);  // Push grows by the step
    // From 1 9 2 3 4 8, the move swaps the first two and RemovePos(2) takes out the 2. Position -1
    // means the end for Insert only; RemovePos ignores it.
    a.MovePos(0, 1);
    a.RemovePos(2);
    a.RemovePos(-1);
    std::vector<float> v(a.items, a.items + a.count);
    EXPECT_EQ(v, (std::vector<float>{9.f, 1.f, 3.f, 4.f, 8.f}));
    EXPECT_EQ(a.Pop(), 8.f);
    EXPECT_EQ(a.Last(), 4.f);
    a.RemoveAll();
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.capacity, 9);
}

// FXMemory hands out untyped items of itemSize bytes. The size is set before the first Realloc,
// which counts in items: 3 items of 12 bytes make 36 bytes. The owner sets count itself, and
// GetItemPtr checks the index against count, not capacity.
TEST(Memory, ItemsOfChosenSize)
{
    FXMemory m;
    EXPECT_EQ(m.itemSize, 1);
    EXPECT_EQ(m.GetItemPtr(0), nullptr);
    m.itemSize = 12;
    m.Realloc(3);
    EXPECT_EQ(m.capacity, 3);
    EXPECT_EQ(m.GetItemPtr(0), nullptr);  // the owner keeps the count
    m.count = 3;
    char* base = static_cast<char*>(m.data);
    EXPECT_EQ(m.GetItemPtr(0), base);
    EXPECT_EQ(m.GetItemPtr(2), base + 24);
    EXPECT_EQ(m.GetItemPtr(3), nullptr);
    EXPECT_EQ(m.GetItemPtr(-1), nullptr);
    for (int i = 0; i < 36; i++) EXPECT_EQ(base[i], 0);
    std::memset(base, 7, 36);
    m.Realloc(5);
    EXPECT_EQ(m.capacity, 5);
    // The buffer may have moved while growing, so the pointer is fetched again. Bytes 0 to 35 are
    // the three old items and 36 to 59 the two new ones.
    base = static_cast<char*>(m.data);
    for (int i = 0; i < 36; i++) EXPECT_EQ(base[i], 7);   // kept
    for (int i = 36; i < 60; i++) EXPECT_EQ(base[i], 0);  // zero-filled
    m.Realloc(2);
    EXPECT_EQ(m.capacity, 5);
    m.DestroyBuf();
    EXPECT_EQ(m.data, nullptr);
    EXPECT_EQ(m.count, 0);
    EXPECT_EQ(m.capacity, 0);
    m.DestroyBuf();
}

}  // namespace
