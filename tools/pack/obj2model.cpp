// The obj2model verb: an OBJ file (with its MTL library and textures) converted to a model
// file through the engine's importer.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "geom/model.h"
#include "pack.h"
#include "render/gl.h"

// Converts one OBJ file: it fixes the output path, moves into the input's directory, imports the
// model under a headless GL context and saves it. The process stays in that directory afterwards.
// The status is 0 only once the model has been saved; a failure at any step returns 1.
int fxPackObj2Model(const char* in, const char* out)
{
    FILE* f = std::fopen(in, "r");
    if (!f) {
        std::fprintf(stderr, "ashfx-pack: cannot open %s: %s\n", in, std::strerror(errno));
        return 1;
    }
    std::fclose(f);
    std::string target;
    // Must come before chdir, or a relative output path would land beside the OBJ file.
    if (!fxPackAbsolute(out, &target)) return 1;
    // The library and its textures are named relative to the OBJ file.
    const std::string path(in);
    // models/cube.obj splits into models/ and cube.obj. The slash stays in dir so that /cube.obj
    // gives / and not an empty name.
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    if (chdir(dir.c_str()) != 0) {
        std::fprintf(stderr, "ashfx-pack: cannot enter %s: %s\n", dir.c_str(), std::strerror(errno));
        return 1;
    }
    FXGL gl;
    if (!gl.CreateHeadless(16, 16) || !gl.SetAct(true)) {
        std::fprintf(stderr, "ashfx-pack: no headless OpenGL (EGL on Mesa) to load the textures with\n");
        return 1;
    }
    fxSetEnv(&gl);
    int rc = 1;
    {
        // The inner block destroys the model while the context it was loaded under is still
        // current.
        FXModel m;
        if (!m.ImportObj(file.c_str())) {
            std::fprintf(stderr, "ashfx-pack: %s could not be read as an OBJ file\n", in);
        } else {
            m.UpdateMeshes();
            const int vertices = m.GetTotalVertices();
            if (m.meshes.count == 0 || vertices == 0) {
                std::fprintf(stderr, "ashfx-pack: %s holds no faces with a material (usemtl)\n", in);
            } else if (!m.Save(target.c_str())) {
                std::fprintf(stderr, "ashfx-pack: cannot write %s\n", out);
            } else {
                std::printf("%s: %d meshes, %d vertices written to %s\n", in, m.meshes.count, vertices, out);
                rc = 0;
            }
        }
    }
    gl.SetAct(false);
    gl.Destroy();
    // gl is a local, so the environment must stop pointing at it before this function returns.
    fxSetEnv(nullptr);
    return rc;
}
