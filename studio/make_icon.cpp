// Writes the editor's icon as a PNG at build time: make_icon OUT.png SIZE.
#include <cstdio>
#include <cstdlib>

#include "icon.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icon OUT.png SIZE\n");
        return 2;
    }
    const int size = std::atoi(argv[2]);
    if (size < 16 || size > 1024 || !studio::draw_icon(size).save(argv[1], "PNG")) {
        std::fprintf(stderr, "make_icon: %s cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
