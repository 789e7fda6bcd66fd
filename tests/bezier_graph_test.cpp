/*
 * Checks a timing graph that turns key frames and their values into a table of whole-number
 * samples, by straight lines or by a bezier curve through the keys. SetKeys writes the two
 * parallel key arrays directly, and Frames and Samples copy arrays out so that whole lists can be
 * compared. The evaluation tests set resPoints before computing, because it fixes the range of
 * frames that is stretched over the table. For storage, Record turns a graph into bytes and
 * LoadBoth reads bytes back through a file and through a record cursor, which must give the same
 * verdict on intact and damaged records.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "geom/beziergraph.h"
#include "package/package.h"
#include "testutil.h"

namespace {

using fxtest::Bytes;

// Replaces the keys and keeps both arrays equally long, which the graph relies on to pair them.
// Frames are neither sorted nor checked for duplicates, so a test can set up keys that the editing
// methods would refuse. The sample table stays as it was.
void SetKeys(FXBezierGraph& g, const std::vector<std::pair<int, int>>& keys)
{
    g.keyFrames.RemoveAll();
    g.keyValues.RemoveAll();
    for (auto& k : keys) {
        g.keyFrames.PushInt(k.first);
        g.keyValues.PushInt(k.second);
    }
}

// Copies the frames in stored order, so a test also sees when keys are out of order.
std::vector<int> Frames(const FXBezierGraph& g)
{
    std::vector<int> r;
    for (int i = 0; i < g.keyFrames.count; i++) r.push_back(g.keyFrames.GetInt(i));
    return r;
}

std::vector<int> Samples(const FXBezierGraph& g)
{
    std::vector<int> r;
    for (int i = 0; i < g.samples.count; i++) r.push_back(g.samples.GetInt(i));
    return r;
}

TEST(BezierGraph, LinearPointsAndTable)
{
    FXBezierGraph g;
    // Nine points are the frames 0 to 8, so the divisor is 8. With a table of 8 positions,
    // position i falls on frame i.
    g.resPoints = 9;
    SetKeys(g, {{0, 0}, {8, 1000}});
    EXPECT_EQ(g.ComputePointLinear(4, 100), 50);
    // 2.5 / 8 of 1000 is 312.5, which scales to 31.25 of 100 and is truncated to 31.
    EXPECT_EQ(g.ComputePointLinear(2.5f, 100), 31);
    // Beyond the last key its value holds, so frame 12 gives the same as frame 8.
    EXPECT_EQ(g.ComputePointLinear(12, 100), 100);
    EXPECT_EQ(g.ComputePointLinear(0, 100), 0);
    g.ComputeSplineLinear(8, 100);
    EXPECT_EQ(Samples(g), (std::vector<int>{0, 12, 25, 37, 50, 62, 75, 87}));
    EXPECT_EQ(g.GetSplineResX(), 8);
    EXPECT_EQ(g.resY, 100);
    EXPECT_EQ(g.GetFromSpline(-3), 0);
    // An index outside the table is moved to the nearest entry. The last one is 87, not 100,
    // because the table stops one step before the last key.
    EXPECT_EQ(g.GetFromSpline(99), 87);
    EXPECT_FLOAT_EQ(g.GetFromSpline1(4), 0.5f);  // 8 * 4 / 8 = sample 4
    // Two keys: the bezier evaluation is the linear one.
    FXBezierGraph b;
    b.resPoints = 9;
    SetKeys(b, {{0, 0}, {8, 1000}});
    b.ComputeSplineBezier(8, 100);
    EXPECT_EQ(Samples(b), Samples(g));
    FXBezierGraph empty;
    // Without keys or samples there is nothing to index or divide by, and the answer is 0.
    EXPECT_EQ(empty.GetFromSpline(0), 0);
    EXPECT_EQ(empty.ComputePointLinear(3, 100), 0);
}

TEST(BezierGraph, ZeroDivisorsCountAsOneAndBigValuesSaturate)
{
    FXBezierGraph g;
    g.maxValue = 0;
    // One point leaves resPoints - 1 = 0 as divisor, and maxValue is 0 too. Both count as 1, so
    // frame 9, past the last key, gives 30 * 2 / 1 = 60, and frame 2 gives the midpoint 20 * 2 =
    // 40.
    g.resPoints = 1;
    SetKeys(g, {{0, 10}, {4, 30}});
    EXPECT_EQ(g.ComputePointLinear(9, 2), 60);
    EXPECT_EQ(g.ComputePointLinear(2, 2), 40);
    g.ComputeSplineLinear(4, 100);  // all positions at 0: the first key
    EXPECT_EQ(Samples(g), (std::vector<int>{1000, 1000, 1000, 1000}));
    EXPECT_FLOAT_EQ(g.GetFromSpline1(3), 1000.0f / 100);  // one frame position: sample 0
    g.resY = 0;
    EXPECT_FLOAT_EQ(g.GetFromSpline1(3), 1000.0f);
    // The last two keys share a frame, so their distance is zero, and the difference between the
    // first two values does not fit an int.
    SetKeys(g, {{0, INT_MAX}, {INT_MAX, INT_MIN}, {INT_MAX, 5}});
    g.maxValue = -1;
    g.resPoints = INT_MIN;
    // Before the first key its value holds: INT_MAX * INT_MIN / -1 is positive and far too large,
    // so it saturates at INT_MAX. In the next call INT_MAX * 7 / -1 saturates at the other end.
    EXPECT_EQ(g.ComputePointLinear(-1e30f, INT_MIN), INT_MAX);
    EXPECT_EQ(g.ComputePointLinear(NAN, 7), INT_MIN);  // at the first key
    g.ComputeSplineLinear(5, INT_MAX);
    g.segSamples = INT_MAX;
    g.ComputeSplineBezier(50, INT_MAX);  // must neither trap nor allocate INT_MAX points
    EXPECT_EQ(g.samples.count, 50);
}

TEST(BezierGraph, MiddleTangentAndBezierTable)
{
    FXBezierGraph g;
    g.resPoints = 11;
    SetKeys(g, {{0, 0}, {5, 1000}, {10, 0}});
    g.PreparePoints(10, 100);
    // Five points of two floats each: K0 at index 0, its neighbour at 2, K1 at 4, the next at 6
    // and K2 at 8.
    ASSERT_EQ(g.ctrl.count, 10);  // K0, before, K1, after, K2
    const float* c = g.ctrl.items;
    // Distance from the middle key (5, 100) to either neighbour, about 100.12. The control points
    // lie 0.3 of it to the left and right, near x = -25.04 and 35.04, so they may leave the frame
    // range. They keep height 100 because the outer keys are equally high.
    float len = std::sqrt(5.0f * 5 + 100.0f * 100);
    EXPECT_FLOAT_EQ(c[4], 5);
    EXPECT_FLOAT_EQ(c[5], 100);
    EXPECT_NEAR(c[2], 5 - 0.3f * len, 1e-4f);
    EXPECT_FLOAT_EQ(c[3], 100);
    EXPECT_NEAR(c[6], 5 + 0.3f * len, 1e-4f);
    EXPECT_FLOAT_EQ(c[7], 100);
    g.RecomputePoints(20, 1000);  // scales what is there by 2 and by 1
    EXPECT_FLOAT_EQ(g.ctrl.items[4], 10);
    EXPECT_FLOAT_EQ(g.ctrl.items[5], 100);

    // The table: rises to the top at the middle, symmetric, clamped to 1..resY.
    g.ComputeSplineBezier(100, 100);
    std::vector<int> s = Samples(g);
    ASSERT_EQ(s.size(), 100u);
    // The first key's value is 0, yet the bezier table never goes below 1 where the curve reaches
    // it.
    EXPECT_EQ(s[0], 1);
    EXPECT_EQ(s[50], 100);
    for (int i = 0; i < 100; i++) {
        EXPECT_GE(s[i], 1) << i;
        EXPECT_LE(s[i], 100) << i;
    }
    // Mirror image about the middle key, up to one table position of truncation.
    for (int i = 2; i < 50; i++) {
        // Position 50 holds the middle key, so i and 100 - i mirror each other. Truncation can
        // shift a sample by one position, hence the window of three neighbours, and by one step in
        // value, hence the 1 on either side. Starting at i = 2 keeps m + 1 at 99, the last entry.
        int m = 100 - i;
        int lo = std::min({s[m - 1], s[m], s[m + 1]}), hi = std::max({s[m - 1], s[m], s[m + 1]});
        EXPECT_GE(s[i], lo - 1) << i;
        EXPECT_LE(s[i], hi + 1) << i;
    }
    // On the way up a sample may fall behind the one before it by 1 at most, which allows for
    // truncation.
    for (int i = 1; i <= 50; i++) EXPECT_GE(s[i], s[i - 1] - 1) << i;
    EXPECT_GT(s[25], 50);  // the smooth curve lies above the straight line between the keys

    // Table entries the curve does not reach keep their values.
    FXBezierGraph h;
    h.resPoints = 21;
    SetKeys(h, {{5, 0}, {10, 1000}, {15, 0}});
    // An entry that existed before the table grows. Position 0 lies outside the curve, so the 77
    // must survive, while the other untouched positions are new and start at 0.
    h.samples.PushInt(77);
    // Frames 0 to 20 are spread over 21 positions: frame 5 lands at 5 * 21 / 20 = 5.25 and frame
    // 15 at 15.75, both truncated.
    h.ComputeSplineBezier(21, 5);  // the curve spans table positions 5 to 15
    std::vector<int> hs = Samples(h);
    ASSERT_EQ(hs.size(), 21u);
    for (int i = 0; i < 21; i++) {
        bool reached = i >= 5 && i <= 15;
        if (reached) {
            EXPECT_GE(hs[i], 1) << i;
            EXPECT_LE(hs[i], 5) << i;
        } else {
            EXPECT_EQ(hs[i], i == 0 ? 77 : 0) << i;
        }
    }
    // The peak lies at 10.5, between two positions, so the sample at 10 may be one short of the
    // top value 5.
    EXPECT_GE(hs[10], 4);
}

TEST(BezierGraph, SetSplinePtAndLines)
{
    FXBezierGraph g;
    g.ComputeSplineLinear(10, 50);  // no keys: zeros
    // A value is limited to 1..resY, here 1..50: 0 becomes 1, and 55 becomes 50.
    g.SetSplinePt(3, 0);
    EXPECT_EQ(g.samples.GetInt(3), 1);
    g.SetSplinePt(3, 55);
    EXPECT_EQ(g.samples.GetInt(3), 50);
    // A position outside the table is ignored and not moved to the edge; the list below shows both
    // ends still at 0.
    g.SetSplinePt(-1, 5);
    g.SetSplinePt(10, 5);
    EXPECT_EQ(Samples(g), (std::vector<int>{0, 0, 0, 50, 0, 0, 0, 0, 0, 0}));
    // The slope is (40 - 10) / (8 - 2) = 5 a step, and both ends are included.
    g.SetSplineLn(8, 40, 2, 10);  // ordered by x: 10 at 2 up to 40 at 8
    EXPECT_EQ(Samples(g), (std::vector<int>{0, 0, 10, 15, 20, 25, 30, 35, 40, 0}));
    g.SetSplineLn(9, 30, 9, 3);  // vertical: the upper end wins
    EXPECT_EQ(g.samples.GetInt(9), 30);
    // The span of 3,000,000,000 does not fit an int, and only the ten positions in the table may
    // be written.
    g.SetSplineLn(-1000000000, 7, 2000000000, 7);  // reaches far outside the table
    for (int v : Samples(g)) EXPECT_EQ(v, 7);
    // Position 0 would get 0 and is raised to 1, which is why the list starts with two ones.
    g.SetSplineLn(INT_MIN, INT_MIN, INT_MAX, INT_MAX);  // products beyond 64 bits: y = x here
    EXPECT_EQ(Samples(g), (std::vector<int>{1, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(BezierGraph, KeyEditing)
{
    FXBezierGraph g;
    SetKeys(g, {{0, 1}, {3, 2}, {10, 3}});
    EXPECT_EQ(g.FindFrame(3), 1);
    EXPECT_EQ(g.FindFrame(4), -1);
    EXPECT_EQ(g.FindNearest(6), 1);  // 3 and 10: 3 is closer
    EXPECT_EQ(g.FindNearest(-50), 0);
    EXPECT_EQ(g.FindNearestRight(4), 2);
    EXPECT_EQ(g.FindNearestRight(11), -1);

    // A frame can hold only one key, so inserting a taken one returns -1 and changes nothing. A
    // new key goes in at its sorted place with value 0, and its index is returned.
    EXPECT_EQ(g.InsertFramePos(3), -1);
    EXPECT_EQ(g.keyFrames.count, 3);
    EXPECT_EQ(g.InsertFramePos(5), 2);
    EXPECT_EQ(Frames(g), (std::vector<int>{0, 3, 5, 10}));
    EXPECT_EQ(g.keyValues.GetInt(2), 0);
    g.DeleteFrame(2);
    // Three keys are left, so index 7 does not exist and the call has no effect.
    g.DeleteFrame(7);

    // The arguments are the new frame, then the old one. The result is the key's new index if it
    // passed another key and -1 if its index stayed the same, so -1 does not mean that nothing
    // moved. Here 3 became 7 at index 1, while moving 7 to 12 passes 10 and returns 2. The value
    // travels with its frame.
    EXPECT_EQ(g.MoveFramePos(7, 3), -1);
    EXPECT_EQ(Frames(g), (std::vector<int>{0, 7, 10}));
    EXPECT_EQ(g.keyValues.GetInt(1), 2);
    EXPECT_EQ(g.MoveFramePos(12, 7), 2);
    EXPECT_EQ(Frames(g), (std::vector<int>{0, 10, 12}));
    EXPECT_EQ(g.keyValues.GetInt(2), 2);
    // No key stands at 99, so nothing moves. This also returns -1.
    EXPECT_EQ(g.MoveFramePos(11, 99), -1);
    EXPECT_EQ(g.MoveFramePos(10, 0), -1);  // target taken
    EXPECT_EQ(g.MoveFramePos(-4, 12), 0);
    EXPECT_EQ(Frames(g), (std::vector<int>{-4, 0, 10}));

    // MoveFrame and InsertFrame work on indexes and do not sort: the key at frame 10 now comes
    // first. InsertFrame(-1) appends, and new keys have frame 0.
    g.MoveFrame(0, 99);  // out of range: the last key
    EXPECT_EQ(Frames(g), (std::vector<int>{10, -4, 0}));
    g.InsertFrame(-1);
    EXPECT_EQ(Frames(g), (std::vector<int>{10, -4, 0, 0}));
    g.InsertFrame(1);
    EXPECT_EQ(Frames(g), (std::vector<int>{10, 0, -4, 0, 0}));
    EXPECT_EQ(g.keyValues.count, 5);

    FXBezierGraph r;
    r.resPoints = 10;
    SetKeys(r, {{4, 1}, {5, 2}, {8, 3}});
    // Removing point 5 deletes the key on it, moves later keys back by one (8 to 7) and lowers
    // resPoints. Inserting at 4 shifts the keys at 4 and beyond forward by one.
    r.DeleteResolutionPoint(5);
    EXPECT_EQ(Frames(r), (std::vector<int>{4, 7}));
    EXPECT_EQ(r.keyValues.GetInt(1), 3);
    EXPECT_EQ(r.resPoints, 9);
    r.InsertResolutionPoint(4);
    EXPECT_EQ(Frames(r), (std::vector<int>{5, 8}));
    EXPECT_EQ(r.resPoints, 10);
    FXBezierGraph none;
    none.MoveFrame(0, 1);
    EXPECT_EQ(none.MoveFramePos(1, 0), -1);
    EXPECT_EQ(none.FindNearest(0), -1);
}

// Saves the graph and returns the bytes. The file is closed before it is read back, so that
// buffered data has reached it. EXPECT is used because the ASSERT macros can't be used in a
// function that returns a value.
Bytes Record(const FXBezierGraph& g)
{
    std::string path = fxtest::ScratchPath("graph.bin");
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    g.Save(f);
    fclose(f);
    return fxtest::ReadFile(path);
}

// Loads the bytes through a file and through a record cursor; both must agree.
bool LoadBoth(const Bytes& bytes, FXBezierGraph& fromFile, FXBezierGraph& fromRec)
{
    std::string path = fxtest::ScratchPath("graph_in.bin");
    EXPECT_TRUE(fxtest::WriteFile(path, bytes));
    FILE* f = fopen(path.c_str(), "rb");
    bool a = fromFile.Load(f);
    fclose(f);
    // InitData is handed a writable pointer, so the cursor works on a copy, which must outlive rec
    // and leaves the caller's bytes untouched.
    Bytes copy = bytes;
    FXPackageData rec;
    rec.InitData(copy.empty() ? nullptr : copy.data(), (int)copy.size());
    bool b = fromRec.LoadC(nullptr, &rec);
    EXPECT_EQ(a, b);
    return a && b;
}

TEST(BezierGraph, RecordRoundTripInBothForms)
{
    FXBezierGraph g;
    g.resPoints = 40;
    g.maxValue = 500;
    SetKeys(g, {{0, 5}, {7, 400}, {39, -2}});
    g.flagB = true;
    g.tension = 0.45f;
    g.segSamples = 24;
    Bytes b = Record(g);
    // Two ints make 8 bytes; each key array is a count and three ints, 16 bytes; then come two
    // flag bytes and a float with an int. The flags therefore stand at 8 + 32 = 40 and 41.
    ASSERT_EQ(b.size(), 8u + 16 + 16 + 2 + 8);
    EXPECT_EQ(b[40], 0);
    EXPECT_EQ(b[41], 1);
    FXBezierGraph f, r;
    ASSERT_TRUE(LoadBoth(b, f, r));
    for (FXBezierGraph* x : {&f, &r}) {
        EXPECT_EQ(x->resPoints, 40);
        EXPECT_EQ(x->maxValue, 500);
        EXPECT_EQ(Frames(*x), Frames(g));
        EXPECT_EQ(x->keyValues.GetInt(2), -2);
        EXPECT_FALSE(x->flagA);
        EXPECT_TRUE(x->flagB);
        EXPECT_FLOAT_EQ(x->tension, 0.45f);
        EXPECT_EQ(x->segSamples, 24);
    }
    // A flag byte other than 1 reads as false.
    b[41] = 2;
    // f and r still hold true from the first load, so false here shows that the flag was
    // overwritten.
    ASSERT_TRUE(LoadBoth(b, f, r));
    EXPECT_FALSE(f.flagB);
    EXPECT_FALSE(r.flagB);
}

TEST(BezierGraph, DamagedRecordsLeaveTheGraphEmpty)
{
    FXBezierGraph g;
    g.resPoints = 3;
    // With two keys the frame count stands at byte 8 and the value count at 8 + 4 + 2 * 4 = 20,
    // which are the offsets damaged below.
    SetKeys(g, {{0, 1}, {2, 3}});
    const Bytes good = Record(g);
    auto with = [&](size_t at, int v) {
        Bytes b = good;
        memcpy(b.data() + at, &v, 4);
        return b;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"negative count", with(8, -1), "key position"},
        {"huge count", with(8, INT_MAX), "key position"},
        {"count past the end", with(8, 5), "key"},
        {"values count huge", with(20, 1 << 30), "key value"},
        {"unequal counts", with(20, 1), ""},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Cuts the record after each possible number of bytes, from none to one short of the whole.
    for (size_t n = 0; n < good.size(); n++)  // every early end
        all.push_back({"truncated", Bytes(good.begin(), good.begin() + n), ""});
    for (const Case& c : all) {
        fxtest::TraceLog log;
        FXBezierGraph f, r;
        // Both graphs start with a key, so the zero counts below show that a failed load emptied
        // them and not that they were empty to begin with.
        SetKeys(f, {{1, 1}});
        SetKeys(r, {{1, 1}});
        EXPECT_FALSE(LoadBoth(c.bytes, f, r)) << c.name << " " << c.bytes.size();
        EXPECT_EQ(f.keyFrames.count + f.keyValues.count + r.keyFrames.count + r.keyValues.count, 0) << c.name;
        std::string text = log.Text();
        // One report from the file loader and one from the cursor loader.
        EXPECT_EQ(fxtest::TraceLog::Count(text, "timing graph"), 2) << c.name << "\n" << text;
        EXPECT_NE(text.find(c.message), std::string::npos) << c.name << "\n" << text;
    }
}

}  // namespace
