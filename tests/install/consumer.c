/* Loads an archive through the installed library and prints its first entry. */
#include <podkit/host.h>
#include <podkit/podkit.h>
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    int16_t count = PODINITDIR(argv[1]);
    if (count <= 0) {
        fprintf(stderr, "%s: %s (system error %ld)\n", argv[1], HOSTRESULTTEXT(count),
                (long)HOSTLASTSYSTEMERROR());
        return 1;
    }
    int32_t offset = 0, size = 0;
    if (PODGETDIRENTRY(&offset, &size, 0) != 0) return 1;
    printf("%d entries; entry 0 at %ld, %ld bytes\n", count, (long)offset, (long)size);
    return PODFREEDIR() == 1 ? 0 : 1;
}
