// The OBJ reader: both passes, the four corner forms and fanning, polylines, groups,
// materials by first use, traces, and input the format allows or that is broken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geom/model_obj.h"
#include "testutil.h"

using fxtest::TraceLog;

namespace {

// Parses text held in memory while it is being constructed. A constructor can't return the result,
// so it stays in ok, which a test must assert before it looks at obj.
struct Loaded {
    FXObjModel obj;
    bool ok = false;
    explicit Loaded(const std::string& text, const char* name = "test.obj")
    {
        ok = obj.LoadText(text.data(), (long long)text.size(), name);
    }
};

// Each list is compared from slot 0 on, so a caller gives all three slots, with -1 for one that
// holds nothing. The label is needed because a failure in here would otherwise not tell which
// record was meant.
void ExpectCorners(const MObjTriangle* t, int kind, std::initializer_list<int> p,
                   std::initializer_list<int> tx, std::initializer_list<int> n, const std::string& what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(t->kind, kind);
    int i = 0;
    for (int v : p) EXPECT_EQ(t->pos[i++], v);
    i = 0;
    for (int v : tx) EXPECT_EQ(t->tex[i++], v);
    i = 0;
    for (int v : n) EXPECT_EQ(t->norm[i++], v);
}

}  // namespace

TEST(ObjReader, ValuesAndTheFourCornerForms)
{
    // Twelve entries in each table keep every number used below in range, the highest being the 12
    // in "10/11/12".
    std::string text;
    for (int i = 0; i < 12; i++) text += "v " + std::to_string(i) + " 2 3\n";
    for (int i = 0; i < 12; i++) text += "vt 0.5 0.25\n";
    for (int i = 0; i < 12; i++) text += "vn 0 0 1\n";
    // The numbers within a corner differ, so an index that lands in the wrong table shows up.
    text +=
        "f 1/2/3 4/5/6 7/8/9 10/11/12\n"
        "f 1//2 3//4 5//6\n"
        "f 1/2 3/4 5/6\n"
        "f 7 8 9 10 11\n";
    Loaded l(text);
    ASSERT_TRUE(l.ok);
    FXObjModel& o = l.obj;
    ASSERT_EQ(o.objPositions.count, 12);
    ASSERT_EQ(o.objTexCoords.count, 12);
    ASSERT_EQ(o.objNormals.count, 12);
    EXPECT_FLOAT_EQ(o.Position(1)[0], 1.0f);
    EXPECT_FLOAT_EQ(o.Position(1)[1], 2.0f);
    // Reading negates z, for positions (3 becomes -3) and for normals (1 becomes -1) alike; x and
    // y stay as written.
    EXPECT_FLOAT_EQ(o.Position(1)[2], -3.0f);
    EXPECT_FLOAT_EQ(o.Normal(0)[2], -1.0f);
    EXPECT_FLOAT_EQ(o.TexCoord(0)[0], 0.5f);
    EXPECT_FLOAT_EQ(o.TexCoord(0)[1], 0.25f);
    // A face gives its corner count minus 2 triangles: the quad 2, the two triangles 1 each, the
    // five-corner face 3.
    ASSERT_EQ(o.triangles.count, 2 + 1 + 1 + 3);
    // Numbers in the text start at 1 and stored indices at 0, so corner 1/2/3 becomes position 0,
    // texture coordinate 1, normal 2. The fan keeps the first corner: the quad's second triangle
    // takes corners 1, 3 and 4, with positions 0, 6 and 9.
    ExpectCorners(o.Triangle(0), 0, {0, 3, 6}, {1, 4, 7}, {2, 5, 8}, "first of the quad");
    ExpectCorners(o.Triangle(1), 0, {0, 6, 9}, {1, 7, 10}, {2, 8, 11}, "second of the quad");
    // A part the corner leaves out is stored as -1, which can't be mistaken for the valid index 0.
    ExpectCorners(o.Triangle(2), 0, {0, 2, 4}, {-1, -1, -1}, {1, 3, 5}, "position//normal");
    ExpectCorners(o.Triangle(3), 0, {0, 2, 4}, {1, 3, 5}, {-1, -1, -1}, "position/texcoord");
    ExpectCorners(o.Triangle(4), 0, {6, 7, 8}, {-1, -1, -1}, {-1, -1, -1}, "fan 1");
    ExpectCorners(o.Triangle(5), 0, {6, 8, 9}, {-1, -1, -1}, {-1, -1, -1}, "fan 2");
    ExpectCorners(o.Triangle(6), 0, {6, 9, 10}, {-1, -1, -1}, {-1, -1, -1}, "fan 3");
    // Without any "usemtl" the faces still carry material 0, so that index alone doesn't prove
    // that a name exists for it.
    for (int i = 0; i < o.triangles.count; i++) EXPECT_EQ(o.Triangle(i)->material, 0);
    ASSERT_EQ(o.groups.count, 1);
    EXPECT_EQ(o.Group(0)->writeCursor, 7);
}

TEST(ObjReader, RelativeNumbersAndNumbersOutsideTheTables)
{
    // The log must exist before the reader runs, and that happens inside the constructor of
    // Loaded.
    TraceLog log;
    Loaded l(
        "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
        "f -3 -2 -1\n"  // the three positions read so far
        "v 1 1 0\n"
        "f -4 -3 -1\n"        // counted back from the fourth
        "f 1 2 9\n"           // beyond the table: rejected
        "f 1 2 0\n"           // no item 0
        "f -1 -2 -9\n"        // before the first
        "f 1/1 2/1 3/1\n"     // no texture coordinates: the zero table has one per position
        "f 1//1 2//1 3//1\n"  // no normals at all: rejected
        "l 1 2 3\n"
        "l 1 7\n"               // a polyline beyond the table
        "f 2147483648 1 2\n");  // does not parse as an int: no corners, nothing counted
    ASSERT_TRUE(l.ok);
    FXObjModel& o = l.obj;
    // Three faces are kept and "l 1 2 3" adds two segments. A negative number counts back from the
    // positions read up to its own line: with four of them, -4 -3 -1 gives 0, 1 and 3.
    ASSERT_EQ(o.triangles.count, 5);
    ExpectCorners(o.Triangle(0), 0, {0, 1, 2}, {-1, -1, -1}, {-1, -1, -1}, "relative");
    ExpectCorners(o.Triangle(1), 0, {0, 1, 3}, {-1, -1, -1}, {-1, -1, -1}, "relative later");
    ExpectCorners(o.Triangle(2), 0, {0, 1, 2}, {0, 0, 0}, {-1, -1, -1}, "zero texture table");
    // A polyline is stored as records of kind 1, one for each pair of neighbouring points; the
    // third slot stays -1.
    ExpectCorners(o.Triangle(3), 1, {0, 1, -1}, {-1, -1, -1}, {-1, -1, -1}, "segment 1");
    ExpectCorners(o.Triangle(4), 1, {1, 2, -1}, {-1, -1, -1}, {-1, -1, -1}, "segment 2");
    // Four faces and the polyline "l 1 7". The face whose number does not parse is neither stored
    // nor counted here.
    EXPECT_EQ(o.rejectedFaces, 5);
    EXPECT_EQ(o.Group(0)->writeCursor, 5);
    // Rejected lines leave no gaps: the group lists the records 0 to 4 in reading order.
    for (int i = 0; i < o.Group(0)->writeCursor; i++)
        EXPECT_EQ(static_cast<int*>(o.Group(0)->triangleNumbers.GetItemPtr(i))[0], i);
    o.Destroy();
    std::string t = log.Text();
    EXPECT_EQ(TraceLog::Count(t, "a number outside the tables"), 5);
    // Traces count lines from 1; the seventh is "f 1 2 9", the first one rejected.
    EXPECT_NE(t.find("(line 7)"), std::string::npos) << t;
}

TEST(ObjReader, GroupsMaterialsAndLibraryName)
{
    Loaded l(
        "mtllib first.mtl\n"
        "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
        "f 1 2 3\n"  // first group, material 0 (named later)
        "g a\r\n"
        "usemtl red\n"
        "f 1 2 3\n"
        "g  b  \n"
        "usemtl blue extra words\n"
        "f 1 2 3\n"
        "g a\n"
        "usemtl red\n"
        "f 1 2 3\n"
        "g\n"
        "f 1 2 3\n"
        "mtllib second.mtl\n");
    ASSERT_TRUE(l.ok);
    FXObjModel& o = l.obj;
    // The last "mtllib" in the text wins.
    ASSERT_STREQ(o.mtllibName, "second.mtl");
    // Materials are numbered by first use, and naming "red" again finds its old number instead of
    // adding an entry.
    ASSERT_EQ(o.materialNames.count, 2);
    EXPECT_STREQ(o.materialNames.items[0], "red");
    EXPECT_STREQ(o.materialNames.items[1], "blue");
    // There is one mesh slot for each material name, still null after reading.
    ASSERT_EQ(o.materialMeshes.count, 2);
    EXPECT_EQ(o.materialMeshes.items[0], nullptr);
    // "g a" a second time reopens its group, and a bare "g" returns to the first one, so only
    // three exist.
    ASSERT_EQ(o.groups.count, 3);
    EXPECT_STREQ(o.Group(1)->name.str, "a");
    EXPECT_STREQ(o.Group(2)->name.str, "b");
    // Triangle numbers by group, with -1 ending a row: triangle 4 follows the bare "g" and joins
    // triangle 0.
    const int want[3][3] = {{0, 4, -1}, {1, 3, -1}, {2, -1, -1}};
    for (int g = 0; g < 3; g++) {
        SCOPED_TRACE(g);
        for (int i = 0; i < 3 && want[g][i] >= 0; i++)
            EXPECT_EQ(static_cast<int*>(o.Group(g)->triangleNumbers.GetItemPtr(i))[0], want[g][i]);
    }
    EXPECT_EQ(o.Group(0)->writeCursor, 2);
    EXPECT_EQ(o.Group(1)->writeCursor, 2);
    EXPECT_EQ(o.Group(2)->writeCursor, 1);
    // Changing the group does not reset the material: the last face is still "red", number 0.
    const int mats[5] = {0, 0, 1, 0, 0};
    for (int i = 0; i < 5; i++) EXPECT_EQ(o.Triangle(i)->material, mats[i]) << i;
}

TEST(ObjReader, UnknownWordsAreTracedByTheirPass)
{
    TraceLog log;
    Loaded l("s off\nvp 1\nusemtx a\nmtllix b\no thing\n# comment f 1 2 3\nv 1 2 3\n");
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.obj.objPositions.count, 1);
    EXPECT_EQ(l.obj.triangles.count, 0);
    std::string t = log.Text();
    // Counting pass only for token(3) and (0); both passes for (1) and (2).
    EXPECT_EQ(TraceLog::Count(t, "localPrepareModel -> unknown token(3): s off\n"), 1) << t;
    // "vp 1" leaves two traces: the word is reported first, then the rest of its line as if it
    // were a line of its own.
    EXPECT_EQ(TraceLog::Count(t, "localPrepareModel -> unknown token(0): vp\n"), 1) << t;
    EXPECT_EQ(TraceLog::Count(t, "localPrepareModel -> unknown token(3): 1\n"), 1) << t;
    EXPECT_EQ(TraceLog::Count(t, "localPrepareModel -> unknown token(2): usemtx\n"), 2) << t;
    EXPECT_EQ(TraceLog::Count(t, "localPrepareModel -> unknown token(1): mtllix\n"), 2) << t;
    EXPECT_EQ(TraceLog::Count(t, "unknown token(3): o thing\n"), 1) << t;
    EXPECT_EQ(TraceLog::Count(t, "comment"), 0) << t;
}

TEST(ObjReader, LineEndsLongLinesAndLongWords)
{
    // Both lengths exceed the 1023 characters read at a time, so these lines arrive in several
    // pieces.
    std::string longWord(5000, 'x');
    std::string longComment = "#" + std::string(3000, 'c') + " v 9 9 9\n";
    std::string text = "v 1 2 3\r\nv 4 5 6\r\nv 7 8 9\r\nf 1 2 3\r\n" + longComment + "g " + longWord +
                       "\r\nf 3 2 1\r\nusemtl " + longWord + "\r\nf 1 2 3";  // no final line break
    TraceLog log;
    Loaded l(text);
    ASSERT_TRUE(l.ok);
    FXObjModel& o = l.obj;
    // A fourth position would mean that the tail of the long comment, "v 9 9 9", had been taken
    // for a new line.
    EXPECT_EQ(o.objPositions.count, 3);
    EXPECT_FLOAT_EQ(o.Position(2)[2], -9.0f);
    ASSERT_EQ(o.triangles.count, 3);
    ExpectCorners(o.Triangle(1), 0, {2, 1, 0}, {-1, -1, -1}, {-1, -1, -1}, "after the long lines");
    // The group name and the material are the first 1023 characters of their lines.
    ASSERT_EQ(o.groups.count, 2);
    EXPECT_EQ(o.Group(1)->name.len, 1022);  // a piece of 0x3FF characters, the blank trimmed
    ASSERT_EQ(o.materialNames.count, 1);
    EXPECT_EQ(std::string(o.materialNames.items[0]).size(), 1022u);
    // The last face counts although the text ends without a line break.
    EXPECT_EQ(o.Triangle(2)->material, 0);
}

TEST(ObjReader, EmptyMissingAndUnreadableFiles)
{
    Loaded empty("");
    ASSERT_TRUE(empty.ok);
    EXPECT_EQ(empty.obj.triangles.count, 0);
    // The first group exists even when nothing was read.
    EXPECT_EQ(empty.obj.groups.count, 1);
    EXPECT_EQ(empty.obj.objTexCoords.count, 0);

    // One object goes through all the failures and then a good load, so a failed load must leave
    // it reusable.
    FXObjModel o;
    EXPECT_FALSE(o.Load(fxtest::ScratchPath("missing.obj").c_str()));
    EXPECT_EQ(o.groups.count, 0);
    EXPECT_EQ(o.objPath, nullptr);
    EXPECT_FALSE(o.Load(fxtest::ScratchDir().c_str()));  // a directory
    EXPECT_FALSE(o.Load(nullptr));

    std::string path = fxtest::ScratchPath("tri.obj");
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 1 1\nf 1/1 2/1 3/1\n";
    ASSERT_TRUE(fxtest::WriteFile(path, text.data(), text.size()));
    ASSERT_TRUE(o.Load(path.c_str()));
    EXPECT_STREQ(o.objPath, path.c_str());
    EXPECT_EQ(o.triangles.count, 1);
    o.Destroy();
    // Destroying twice must do no harm.
    o.Destroy();
}

// Every stored record is in exactly one group list, whatever the text; the inputs under
// tests/data/obj_fuzz are ones the fuzz target found breaking that.
static void ExpectRecordsInGroups(const FXObjModel& o, const std::string& what)
{
    SCOPED_TRACE(what);
    // One counter for each record: at the end 0 means a record no group lists, 2 one that is
    // listed twice.
    std::vector<int> seen((size_t)o.triangles.count, 0);
    for (int g = 0; g < o.groups.count; g++)
        for (int i = 0; i < o.Group(g)->writeCursor; i++) {
            int n = *static_cast<const int*>(o.Group(g)->triangleNumbers.GetItemPtr(i));
            // The range is asserted before the number is used as an index into the counters.
            ASSERT_GE(n, 0);
            ASSERT_LT(n, o.triangles.count);
            seen[(size_t)n]++;
        }
    for (int i = 0; i < o.triangles.count; i++) EXPECT_EQ(seen[(size_t)i], 1) << i;
}

TEST(ObjReader, BothPassesSeeTheSameLines)
{
    // A "v" line cut short must not take its missing value from the next line: the counting
    // pass skips the rest of a "v" line, so "3 g b" is one unknown line to both passes.
    Loaded l("v 1 2\n3 g b\nv 0 0 0\nv 0 1 0\nf 1 2 3\ng a\nf 1 2 3\nvn 1\n2 f 1 2 3\n");
    ASSERT_TRUE(l.ok);
    FXObjModel& o = l.obj;
    // The missing z is read as zero, not as the 3 that starts the next line.
    EXPECT_FLOAT_EQ(o.Position(0)[2], 0.0f);
    ASSERT_EQ(o.groups.count, 2);
    EXPECT_STREQ(o.Group(1)->name.str, "a");
    // "2 f 1 2 3" is an unknown line as well, so it adds no third triangle.
    EXPECT_EQ(o.triangles.count, 2);
    ExpectRecordsInGroups(o, "cut lines");

    std::vector<unsigned char> b = fxtest::ReadFile(fxtest::DataPath("obj_fuzz/values_on_next_line"));
    // An empty read would pass the check below without testing anything.
    ASSERT_FALSE(b.empty());
    FXObjModel f;
    ASSERT_TRUE(f.LoadText(reinterpret_cast<const char*>(b.data()), (long long)b.size(), "fuzz.obj"));
    ExpectRecordsInGroups(f, "fuzz input");
}
