// The OBJ converter as a user runs it: a real file with library and textures becomes a model
// file that loads back; bad input gives a message and a non-zero exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "geom/mesh.h"
#include "geom/model.h"
#include "testutil.h"

namespace {

// What one run of the converter left behind. The status stays at -1 unless the process ended by a
// normal exit.
struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Runs the converter through the shell with both output streams sent to scratch files, which are
// read back afterwards. The arguments go in as they are, so callers must quote paths themselves.
// Input comes from /dev/null, so a run can't wait for a terminal.
ToolRun Tool(const std::string& args)
{
    ToolRun r;
    std::string o = fxtest::ScratchPath("stdout.txt"), e = fxtest::ScratchPath("stderr.txt");
    std::string cmd = std::string(ASHFX_OBJ2MODEL) + " " + args + " >'" + o + "' 2>'" + e + "' </dev/null";
    int s = std::system(cmd.c_str());
    // std::system gives a wait status, not the exit code, so it has to be unpacked before it can
    // be compared.
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    std::vector<unsigned char> b = fxtest::ReadFile(o);
    r.out.assign(b.begin(), b.end());
    b = fxtest::ReadFile(e);
    r.err.assign(b.begin(), b.end());
    return r;
}

}  // namespace

TEST(Obj2Model, ConvertsARealFileIntoAModelThatLoads)
{
    // The option carries its own trailing space because it is joined directly to the quoted input
    // path.
    for (const char* form : {"", "--v2 "}) {
        SCOPED_TRACE(form);
        std::string out = fxtest::ScratchPath("spider.zm");
        ToolRun r = Tool(std::string(form) + "'" + fxtest::DataPath("obj/spider.obj") + "' '" + out + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("library: spider.mtl (5 materials)"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("4 meshes, 4 materials, 974 vertices, 1368 triangles"), std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("(not loaded)"), std::string::npos) << r.out;  // every texture found
        // Skipped input is reported on the error stream although the run succeeds, so text there
        // doesn't mean failure.
        EXPECT_NE(r.err.find("words or lines of kinds not imported were skipped"), std::string::npos)
            << r.err;
        FXModel m;
        ASSERT_TRUE(m.Load(out.c_str()));
        // Load fills the loaded list; the working list isn't needed here, as UpdateMeshes is never
        // called. The loop below relies on this count.
        ASSERT_EQ(m.srcMeshes.count, 4);
        int tris = 0;
        for (int i = 0; i < m.srcMeshes.count; i++)
            tris += static_cast<FXMesh*>(m.srcMeshes.items[i])->indexCount / 3;
        // Three indices make a triangle, so the sum over the loaded meshes must match the number
        // the tool printed.
        EXPECT_EQ(tris, 1368);
        EXPECT_STREQ(m.matlibName.str, "spider.mtl");
    }
}

TEST(Obj2Model, BadInputGivesAMessageAndAnExitStatus)
{
    std::string out = fxtest::ScratchPath("out.zm");
    std::string empty = fxtest::ScratchPath("empty.obj");
    // A readable file with a vertex but no face, so the run gets past opening the input and fails
    // on its content.
    ASSERT_TRUE(fxtest::WriteFile(empty, "# nothing\nv 1 2 3\n", 19));
    // The exit status tells the stage that failed: 1 for the command line, 2 for an input that
    // can't be read, 3 for one without faces, 4 for the output.
    struct Case {
        std::string args;
        int status;
        const char* message;
    } cases[] = {
        {"", 1, "usage:"},
        {"--frobnicate a b", 1, "unknown option"},
        {"'" + fxtest::ScratchPath("missing.obj") + "' '" + out + "'", 2, "no such file"},
        {"'" + fxtest::ScratchDir() + "' '" + out + "'", 2, "not a regular file"},
        {"'" + empty + "' '" + out + "'", 3, "holds no faces"},
        {"'" + fxtest::DataPath("obj/box.obj") + "' '" + fxtest::ScratchPath("no/such/dir/x.zm") + "'", 4,
         "could not be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun r = Tool(c.args);
        EXPECT_EQ(r.status, c.status);
        // The message is looked for on the error stream only.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // A missing library or texture is a warning; the model is still written.
    ToolRun r = Tool("'" + fxtest::DataPath("obj/boats_boat.obj") + "' '" + out + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("library: boat.mtl (not found)"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("material library"), std::string::npos) << r.err;
}
