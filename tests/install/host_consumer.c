/* Opens two archives at once through the installed host kit, reads an entry of each by its
 * full name, and prints what it found. */
#include <podkit/hostkit.h>
#include <stdio.h>
#include <string.h>

static int show(podkit_archive* archive, const char* key) {
    char bytes[16];
    int32_t index = -1;
    /* At most 16 bytes fit, so the count printed as read can be smaller than the entry's size. */
    int32_t got = podkit_read_named(archive, key, 0, bytes, (int32_t)sizeof bytes, &index);
    if (got < 0) {
        fprintf(stderr, "%s: %s\n", podkit_path(archive), podkit_error_text(archive));
        return 1;
    }
    podkit_entry entry;
    if (podkit_entry_at(archive, index, &entry) != 1) return 1;
    printf("%s: %d entries, %s: %ld bytes, read %ld\n", podkit_comment(archive),
           (int)podkit_entry_count(archive), entry.name, (long)entry.size, (long)got);
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    podkit_archive* first = NULL;
    podkit_archive* second = NULL;
    int status = 1;
    if (podkit_open(argv[1], &first) == 1 && podkit_open(argv[2], &second) == 1) {
        /* A single | calls show for both archives even when the first one fails, so each reports
           its own outcome. */
        status = show(first, "art/sky.raw") | show(second, "TEXT\\README.TXT");
        if (podkit_find(first, "*.nothing") != POD_ERR_RANGE) status = 1;
        /* This has to follow the failed find above: it demands that the refused pattern left an
           error text on the archive. */
        if (strlen(podkit_error_text(first)) == 0) status = 1;
    } else {
        fprintf(stderr, "%s\n", podkit_error_text(first ? first : second));
    }
    /* Both closes run on every path; second is still NULL here when the first open failed. */
    podkit_close(first);
    podkit_close(second);
    return status;
}
