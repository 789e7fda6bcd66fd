#include <cstdio>

// The show is assembled in later steps; for now the program only proves that it builds.
int main()
{
    std::printf("ashfx: engine built; the show itself is not assembled yet.\n");
    return 0;
}
