// velt: runs one game.
#include <cstdio>

int main(int, char**) {
    std::fprintf(stderr, "velt: the engine is not built yet\n");
    return 1;
}
