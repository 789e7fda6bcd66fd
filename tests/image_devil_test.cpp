// The DevIL binding: all twenty entry points or none, its trace lines, and every image
// operation failing softly while DevIL is missing.
#include <dlfcn.h>
#include <sys/stat.h>

#include <thread>

#include "image/devil_il.h"
#include "image/devil_internal.h"  // the entry table is checked directly
#include "image_testutil.h"

using namespace fximg;

namespace {

// Checks that the DevIL binding is all or nothing, by counting the entry point pointers that are
// set and by reading the lines the loader writes to a trace log. The tests load, unload and
// preload the libraries, name libraries that do not exist, and then run image operations with
// nothing bound. The pointers, the two library handles and the chosen library names are global to
// the program, so each test relies on the fixture's teardown to hand them back unbound and with
// the default names.
int CountBound()
{
    const bool bound[20] = {pilInit != nullptr,
                            pilShutDown != nullptr,
                            pilEnable != nullptr,
                            pilDisable != nullptr,
                            pilSetInteger != nullptr,
                            pilGenImages != nullptr,
                            pilDeleteImages != nullptr,
                            pilBindImage != nullptr,
                            pilGetInteger != nullptr,
                            pilLoadImage != nullptr,
                            pilLoadL != nullptr,
                            pilSaveImage != nullptr,
                            pilCloneCurImage != nullptr,
                            pilConvertImage != nullptr,
                            pilCopyPixels != nullptr,
                            pilSetPixels != nullptr,
                            pilGetData != nullptr,
                            piluScale != nullptr,
                            piluImageParameter != nullptr,
                            pilTexImage != nullptr};
    int n = 0;
    for (bool b : bound) n += b;
    return n;
}

class DevilBinding : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so a test that stops half way leaves no binding behind. Null
    // names select the default libraries again.
    void TearDown() override
    {
        fxUnloadDevil();
        fxSetDevilLibraries(nullptr, nullptr);
    }
};

TEST_F(DevilBinding, BindsAllTwentyEntryPointsAndUnbindsThem)
{
    TraceLog log;
    // The counts below mean something only if the test starts with nothing bound.
    ASSERT_EQ(CountBound(), 0);
    ASSERT_TRUE(fxLoadDevil());
    EXPECT_TRUE(fxDevilLoaded());
    EXPECT_NE(ilDLL, nullptr);
    EXPECT_NE(iluDLL, nullptr);
    EXPECT_EQ(CountBound(), 20);
    EXPECT_TRUE(fxLoadDevil()) << "a second call keeps the binding";
    fxUnloadDevil();
    EXPECT_FALSE(fxDevilLoaded());
    EXPECT_EQ(ilDLL, nullptr);
    EXPECT_EQ(iluDLL, nullptr);
    EXPECT_EQ(CountBound(), 0);
    fxUnloadDevil();  // again: harmless

    std::string text = log.Text();
    EXPECT_EQ(CountLines(text, "loading devil\n", false), 1) << text;
    EXPECT_EQ(CountLines(text, "loading ok\n", false), 1) << text;
    // Two lines for two calls: the unload writes its line even when nothing is bound.
    EXPECT_EQ(CountLines(text, "unload devil\n", false), 2) << text;
    EXPECT_EQ(text.find("#ERROR"), std::string::npos) << text;

    // Bound again after an unload, and it decodes.
    ASSERT_TRUE(fxLoadDevil());
    FXCanvas c;
    EXPECT_TRUE(c.CreateFromPict(Fixture("quad.png").c_str()));
}

// A preload (on a thread of its own, as the host does it) maps both libraries and binds nothing;
// the binding then works as ever, and its unload drops the preload's references too.
TEST_F(DevilBinding, PreloadMapsTheLibrariesAndTheUnloadDropsThem)
{
    // RTLD_NOLOAD gives a handle only if the library is already in the process, but that handle
    // counts as a reference. It is closed at once, or the probe itself would keep the library
    // mapped and spoil the checks after the unload.
    const auto mapped = [](const char* name) {
        void* h = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
        if (h) dlclose(h);
        return h != nullptr;
    };
    ASSERT_FALSE(mapped("libILU.so.1")) << "nothing else in this test holds DevIL";
    std::thread t(fxPreloadDevil);
    // Joined before anything is checked, so the preload has finished and the calls that follow do
    // not run beside it.
    t.join();
    fxPreloadDevil();  // again: no second reference
    EXPECT_TRUE(mapped("libIL.so.1"));
    EXPECT_TRUE(mapped("libILU.so.1"));
    EXPECT_FALSE(fxDevilLoaded());
    EXPECT_EQ(CountBound(), 0);
    ASSERT_TRUE(fxLoadDevil());
    EXPECT_EQ(CountBound(), 20);
    FXCanvas c;
    EXPECT_TRUE(c.CreateFromPict(Fixture("quad.png").c_str()));
    fxUnloadDevil();
    // dlopen counts references, so one left over from either preload call or from the load would
    // keep the library mapped here.
    EXPECT_FALSE(mapped("libILU.so.1"));
    EXPECT_FALSE(mapped("libIL.so.1"));
}

// One way for loading to fail. A null library name stands for the default one, so each case breaks
// a single step.
struct MissingCase {
    const char* il;
    const char* ilu;
    const char* ownError;  // the start of the step's own line naming the library, or null
    const char* reason;    // what the closing line and fxLastError() name
};

TEST_F(DevilBinding, AMissingLibraryOrEntryPointBindsNothingAndSaysWhy)
{
    const MissingCase cases[] = {
        {"libNoSuchDevIL.so.1", nullptr, "failed to load DevIL: can't load libNoSuchDevIL.so.1 (",
         "can't load libNoSuchDevIL.so.1 (libNoSuchDevIL.so.1: cannot open shared object file"},
        {nullptr, "libNoSuchILU.so.1", "failed to load ILU: can't load libNoSuchILU.so.1 (",
         "can't load libNoSuchILU.so.1 (libNoSuchILU.so.1: cannot open shared object file"},
        // libIL has no iluScale: the resolution stops at entry 18 without a line of its own.
        {nullptr, "libIL.so.1", nullptr, "libIL.so.1 has no entry point iluScale"},
    };
    for (const MissingCase& k : cases) {
        std::string what = std::string(k.il ? k.il : "default") + " / " + (k.ilu ? k.ilu : "default");
        const std::string closing = std::string("failed to load devil libraries: ") + k.reason;
        // Declared outside the block because the log must end before the second load below, which
        // runs without one.
        std::string text;
        {
            TraceLog log;
            fxSetDevilLibraries(k.il, k.ilu);
            EXPECT_FALSE(fxLoadDevil()) << what;
            EXPECT_FALSE(fxDevilLoaded()) << what;
            EXPECT_EQ(ilDLL, nullptr) << what;
            EXPECT_EQ(iluDLL, nullptr) << what;
            // In the last case libIL has already supplied entries when iluScale is not found; zero
            // shows that none of them stays set.
            EXPECT_EQ(CountBound(), 0) << what;
            text = log.Text();
        }
        EXPECT_EQ(CountLines(text, "loading devil\n", false), 1) << what << "\n" << text;
        EXPECT_EQ(CountLines(text, closing, true), 1) << what << "\n" << text;
        // A failed load cleans up through the unload, which writes its line even if no library was
        // opened.
        EXPECT_EQ(CountLines(text, "unload devil\n", false), 1) << what << "\n" << text;
        EXPECT_EQ(CountLines(text, "loading ok\n", false), 0) << what << "\n" << text;
        for (const char* line : {"failed to load DevIL: ", "failed to load ILU: "}) {
            // Expects 1 only for the step whose prefix begins ownError. With libNoSuchILU.so.1
            // that is 0 for DevIL and 1 for ILU; with a null ownError it is 0 for both.
            int want = (k.ownError && std::string(k.ownError).compare(0, strlen(line), line) == 0) ? 1 : 0;
            EXPECT_EQ(CountLines(text, line, true), want) << what << ": " << line << text;
        }
        if (k.ownError) {
            EXPECT_EQ(CountLines(text, k.ownError, true), 1) << what << "\n" << text;
        }

        // Without a log, the reason is still there for the caller.
        fxClearLastError();
        EXPECT_FALSE(fxLoadDevil()) << what;
        // The error was cleared just before, so this text comes from the second load. rfind with
        // position 0 returns 0 only if the message starts with the closing line; what follows it
        // is left open.
        EXPECT_EQ(std::string(fxLastError()).rfind(closing, 0), 0u) << what << ": " << fxLastError();
    }
}

bool Exists(const std::string& path)
{
    // Any failure of stat counts as not existing.
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

TEST_F(DevilBinding, WithoutDevilEveryImageOperationFailsSoftly)
{
    // The package is built and read without DevIL.
    FXPackage pkg;
    ASSERT_TRUE(BuildPackage(&pkg, {{1, Fixture("quad.png")}, {2, Fixture("mask64x32.png")}},
                             fxtest::ScratchPath("p.dat")));
    fxSetDevilLibraries("libNoSuchDevIL.so.1", "libNoSuchILU.so.1");
    std::string text;
    {
        TraceLog log;
        EXPECT_FALSE(fxLoadDevil());
        text = log.Text();
    }
    EXPECT_EQ(CountLines(text, "failed to load DevIL: can't load libNoSuchDevIL.so.1 (", true), 1) << text;
    EXPECT_EQ(CountLines(text, "failed to load devil libraries: can't load libNoSuchDevIL.so.1 (", true), 1)
        << text;

    FXCanvas c;
    ASSERT_TRUE(c.Realloc(100, 50));
    // Fills the whole buffer, including what lies outside the 100 x 50 image, with a known value,
    // so that a stray write anywhere shows in the final count.
    c.FXPixmap::Clear(0x44332211);
    c.opaque = true;
    // Kept to detect a reallocation, which equal pixels alone would not reveal.
    const unsigned int* buffer = c.data;
    const std::string out = fxtest::ScratchPath("out");
    // The operations run here, while the array is initialised, in the order listed and all on the
    // same canvas. The loop below only looks at their results.
    struct Op {
        const char* name;
        bool result;
        std::string file;  // what it would have written
    } ops[] = {
        {"CreateFromPict", c.CreateFromPict(Fixture("quad.png").c_str()), ""},
        {"CreateFromPictCN", c.CreateFromPictCN(&pkg, 1), ""},
        {"CreateFromPictC", c.CreateFromPictC(&pkg, "1"), ""},
        {"LoadMask", c.LoadMask(Fixture("mask64x32.png").c_str()), ""},
        {"LoadMaskCN", c.LoadMaskCN(&pkg, 2), ""},
        {"LoadMaskC", c.LoadMaskC(&pkg, "2"), ""},
        {"SaveToPict", c.SaveToPict((out + "1.png").c_str()), out + "1.png"},
        {"SaveToPict1", c.SaveToPict1((out + "2.png").c_str(), 0, 0, 10, 10), out + "2.png"},
        {"SaveToPict2", c.SaveToPict2((out + "3.png").c_str(), 0, 0, 10, 10), out + "3.png"},
        {"SaveToMask", c.SaveToMask((out + "4.png").c_str()), out + "4.png"},
        {"SaveToMask1", c.SaveToMask1((out + "5.png").c_str(), 0, 0, 10, 10), out + "5.png"},
    };
    FXCanvas::SetJpegQuality(50);  // nothing to call: must simply return
    for (const Op& op : ops) {
        EXPECT_FALSE(op.result) << op.name;
        // Loads have an empty name and no output to look for; a refused save must not leave even
        // an empty file.
        if (!op.file.empty()) {
            EXPECT_FALSE(Exists(op.file)) << op.name;
        }
    }
    // Eleven refused calls later the canvas must still have its buffer, size, opaque flag and
    // pixels: a failed load may not clear or resize the picture it was meant to replace.
    EXPECT_EQ(c.data, buffer);
    EXPECT_EQ(c.imgWidth, 100);
    EXPECT_EQ(c.imgHeight, 50);
    EXPECT_TRUE(c.opaque);
    EXPECT_EQ(CountMismatches(c, c.width, c.height, [](int, int) { return 0x44332211u; }), 0);
}

}  // namespace
