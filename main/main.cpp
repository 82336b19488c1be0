// Program entry of Zuzudeve Capture.
#include <cstdio>

int main()
{
    // The window, the platform client and the game are assembled on top of the engine libraries;
    // until they are, the program says so and leaves with the program's usual exit status.
    std::fprintf(stderr, "zuzudeve-capture: the game client is not assembled yet; "
                         "this build holds the engine libraries and their tests\n");
    return 0;
}
