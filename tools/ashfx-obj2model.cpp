// ashfx-obj2model: converts a Wavefront OBJ file (with its MTL library and textures) into a
// model file, and prints what it imported.
//
//   ashfx-obj2model [--v2] [--log FILE] input.obj output.zm
//
// The library and the textures are looked up as the OBJ and MTL files name them, relative
// names beside the file that names them. Textures are decoded and uploaded to a headless
// OpenGL device, so that see-through textures make see-through meshes; without a device the
// conversion still runs (with a warning). Problems found on the way (unknown lines, faces with
// numbers outside the tables, a missing library or texture) are printed from the trace log.
// Exit status: 0 done, 1 usage, 2 input not read, 3 no triangles in it, 4 output not written.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/fileio.h"
#include "base/trace.h"
#include "geom/material.h"
#include "geom/matlib.h"
#include "geom/mesh.h"
#include "geom/model.h"
#include "image/canvas.h"
#include "render/gl.h"

static const char* localUsage =
    "usage: ashfx-obj2model [--v2] [--log FILE] input.obj output.zm\n"
    "  --v2        write the full-mesh model file (\"zm02\") instead of packed storage (\"zm03\")\n"
    "  --log FILE  keep the whole trace log in FILE\n";

// Prints the error lines of the trace log (at most limit of them) and gives their number.
// Lines of kinds the reader skips ("unknown token") are only counted, with the first one shown.
static int localPrintErrors(const std::string& log, int limit)
{
    FILE* f = std::fopen(log.c_str(), "r");
    if (!f) return 0;
    char line[2048];
    std::string firstSkipped;
    int n = 0, shown = 0, skipped = 0;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "#ERROR: ", 8) != 0) continue;
        // "#ERROR: <thread>: [<time>] message": the message alone.
        const char* msg = std::strstr(line, "] ");
        msg = msg ? msg + 2 : line + 8;
        n++;
        if (std::strstr(msg, "unknown token")) {
            if (skipped++ == 0) firstSkipped = msg;
        } else if (shown++ < limit) {
            std::fprintf(stderr, "warning: %s", msg);
        }
    }
    std::fclose(f);
    if (shown > limit)
        std::fprintf(stderr, "warning: ... and %d more (see the trace log with --log)\n", shown - limit);
    if (skipped > 0)
        std::fprintf(stderr, "note: %d words or lines of kinds not imported were skipped, the first: %s",
                     skipped, firstSkipped.c_str());
    return n;
}

static bool localWriteV2(FXModel* m, const char* path)
{
    FXSafeSave save;
    if (!save.Begin(path, "ashfx-obj2model")) return false;
    if (!m->Save_v02(save.File())) return false;
    return save.Commit();
}

int main(int argc, char** argv)
{
    bool v2 = false;
    const char* keepLog = nullptr;
    const char* files[2] = {nullptr, nullptr};
    int nFiles = 0;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--v2")) {
            v2 = true;
        } else if (!std::strcmp(argv[i], "--log") && i + 1 < argc) {
            keepLog = argv[++i];
        } else if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) {
            std::fputs(localUsage, stdout);
            return 0;
        } else if (argv[i][0] == '-' && argv[i][1] != 0) {
            std::fprintf(stderr, "ashfx-obj2model: unknown option %s\n%s", argv[i], localUsage);
            return 1;
        } else if (nFiles < 2) {
            files[nFiles++] = argv[i];
        } else {
            std::fprintf(stderr, "ashfx-obj2model: too many arguments\n%s", localUsage);
            return 1;
        }
    }
    if (nFiles != 2) {
        std::fputs(localUsage, stderr);
        return 1;
    }
    const char* input = files[0];
    const char* output = files[1];
    struct stat st;
    if (stat(input, &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "ashfx-obj2model: %s: %s\n", input,
                     stat(input, &st) != 0 ? "no such file" : "not a regular file");
        return 2;
    }

    std::string log = keepLog ? keepLog : "";
    if (log.empty()) {
        char tmp[] = "/tmp/ashfx-obj2model-XXXXXX";
        int fd = mkstemp(tmp);
        if (fd >= 0) close(fd);
        log = tmp;
    }
    fxOpenTraces(log.c_str());

    const auto start = std::chrono::steady_clock::now();
    fxLoadDevil();
    FXGL gl;
    bool device = gl.CreateHeadless(16, 16) && gl.SetAct(true);
    if (device) fxSetEnv(&gl);

    int status = 0;
    FXModel model;
    if (!model.ImportObj(input)) {
        std::fprintf(stderr, "ashfx-obj2model: %s could not be read\n", input);
        status = 2;
    }
    int triangles = 0, vertices = 0, meshes = 0, materials = 0;
    if (status == 0) {
        for (int i = 0; i < model.srcMeshes.count; i++) {
            FXMesh* m = static_cast<FXMesh*>(model.srcMeshes.items[i]);
            if (!m) continue;
            meshes++;
            triangles += m->indexCount / 3;
            vertices += m->vertexCount;
            materials += m->material != nullptr;
        }
        if (triangles == 0) {
            std::fprintf(stderr, "ashfx-obj2model: %s holds no faces to import\n", input);
            status = 3;
        }
    }
    if (status == 0) {
        std::printf("%s: %lld bytes\n", input, (long long)st.st_size);
        int libMaterials = 0;  // named ones (the reader keeps an unnamed one first)
        for (int i = 0; model.matlib && i < model.matlib->materials.count; i++) {
            const FXMaterial* mat = static_cast<const FXMaterial*>(model.matlib->materials.items[i]);
            libMaterials += mat && !mat->name.IsEmpty();
        }
        if (model.matlibName.IsEmpty())
            std::printf("library: none\n");
        else if (libMaterials > 0)
            std::printf("library: %s (%d materials)\n", model.matlibName.str, libMaterials);
        else
            std::printf("library: %s (not found)\n", model.matlibName.str);
        for (int i = 0; i < model.srcMeshes.count; i++) {
            FXMesh* m = static_cast<FXMesh*>(model.srcMeshes.items[i]);
            if (!m) continue;
            const FXMaterial* mat = m->material;
            const bool named = mat && !mat->texName.IsEmpty();
            std::printf("  mesh %d: %-24s %8d vertices %8d triangles  pass %d%s%s%s%s\n", i,
                        m->materialName.IsEmpty() ? "(no material)" : m->materialName.str, m->vertexCount,
                        m->indexCount / 3, m->renderPass,
                        mat || m->materialName.IsEmpty() ? "" : "  (material not found)",
                        named ? "  texture " : "", named ? mat->texName.str : "",
                        named && !mat->texCanvas ? " (not loaded)" : "");
        }
        model.UpdateMeshes();
        bool written = v2 ? localWriteV2(&model, output) : model.Save(output);
        if (!written) {
            std::fprintf(stderr, "ashfx-obj2model: %s could not be written\n", output);
            status = 4;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    model.Destroy();
    if (device) {
        fxSetEnv(nullptr);
        gl.Destroy();
    }
    fxUnloadDevil();
    fxCloseTraces();
    int warnings = localPrintErrors(log, 30);
    if (!keepLog) std::remove(log.c_str());
    if (!device) std::fprintf(stderr, "warning: no OpenGL device: see-through textures are not detected\n");
    if (status == 0)
        std::printf("%s: %s, %d meshes, %d materials, %d vertices, %d triangles, %d warnings, %.3f s\n",
                    output, v2 ? "zm02" : "zm03", meshes, materials, vertices, triangles, warnings, seconds);
    return status;
}
