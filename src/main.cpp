// Picks the Qt or the console user interface.
#include <cstdio>

int main(int, char**) {
    std::fprintf(stderr, "kelvane: not built yet\n");
    return 1;
}
