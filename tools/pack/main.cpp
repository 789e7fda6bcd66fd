// ashfx-pack: builds the artwork package "ashfx.dat" and inspects packages.
#include <cstdio>
#include <cstring>

#include "image/canvas.h"
#include "pack.h"

// Dispatches the command line: the first argument picks the verb, the number of arguments left
// must fit it, and the verb's result becomes the exit status. DevIL is loaded here for building
// and for the contact sheet, before either verb starts. Anything that matches no verb ends in the
// usage text.
static int localUsage(FILE* to)
{
    std::fprintf(to,
                 "usage: ashfx-pack build OUT.dat [-v]        build the artwork package\n"
                 "       ashfx-pack list PACKAGE              number, type, size and role of each entry\n"
                 "       ashfx-pack extract PACKAGE N FILE    write entry N's bytes to FILE\n"
                 "       ashfx-pack sheet PACKAGE OUT.png     contact sheet of every picture and model\n"
                 "       ashfx-pack obj2model IN.obj OUT.zm   convert an OBJ model to a model file\n");
    // Help that was asked for goes to stdout and exits with 0; misuse goes to stderr and exits
    // with 2.
    return to == stdout ? 0 : 2;
}

int main(int argc, char** argv)
{
    if (argc < 2) return localUsage(stderr);
    const char* verb = argv[1];
    const int n = argc - 2;
    char** a = argv + 2;
    if (!std::strcmp(verb, "-h") || !std::strcmp(verb, "--help") || !std::strcmp(verb, "help"))
        return localUsage(stdout);
    int rc = -1;
    // n is tested before a[1] is read. A second argument other than -v matches no branch and ends
    // in the usage text.
    if (!std::strcmp(verb, "build") && (n == 1 || (n == 2 && !std::strcmp(a[1], "-v")))) {
        if (!fxLoadDevil()) {
            std::fprintf(stderr, "ashfx-pack: DevIL (libIL.so.1) could not be loaded\n");
            return 1;
        }
        rc = fxPackBuild(a[0], n == 2);
    } else if (!std::strcmp(verb, "list") && n == 1) {
        rc = fxPackList(a[0]);
    } else if (!std::strcmp(verb, "extract") && n == 3) {
        rc = fxPackExtract(a[0], a[1], a[2]);
    } else if (!std::strcmp(verb, "sheet") && n == 2) {
        if (!fxLoadDevil()) {
            std::fprintf(stderr, "ashfx-pack: DevIL (libIL.so.1) could not be loaded\n");
            return 1;
        }
        rc = fxPackSheet(a[0], a[1]);
    } else if (!std::strcmp(verb, "obj2model") && n == 2) {
        rc = fxPackObj2Model(a[0], a[1]);
    } else {
        std::fprintf(stderr, "ashfx-pack: unknown verb or wrong arguments: %s\n", verb);
        return localUsage(stderr);
    }
    // Reached after each verb that ran, even one that loaded nothing here, so this call has to
    // work without an earlier load.
    fxUnloadDevil();
    return rc;
}
