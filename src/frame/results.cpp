// The table of result codes with the text a host can show for each.
#include "frame/frame.h"
#include "podkit/host.h"

namespace {

struct ResultText {
    int32_t code;
    const char* text;
};

constexpr ResultText kResults[] = {
    {POD_ERR_OPEN, "file cannot be opened"},
    {POD_ERR_MEMORY, "memory or a drawing object cannot be allocated"},
    {POD_ERR_STATE,
     "wrong state (no directory loaded, a directory already loaded, or the "
     "image buffer busy)"},
    {POD_ERR_LOCK, "memory block cannot be locked"},
    {POD_ERR_RANGE, "index or range out of bounds"},
    {POD_ERR_SEEK, "seek failed or picture data not completely written"},
    {POD_ERR_READ, "read failed or delivered too little"},
    {POD_ERR_INVALID,
     "entry count out of range, palette too short, backup record of another "
     "entry, or file to measure cannot be opened"},
    {POD_ERR_WRITE, "directory entry or backup record cannot be written"},
    {POD_ERR_CHANGED, "the archive was changed by another program; load it again"},
    {POD_ERR_BITMAP, "not a usable bitmap file"},
    {POD_ERR_DIMS, "picture dimensions not acceptable"},
    {POD_ERR_DEPTH, "pixel depth not supported"},
};

}  // namespace

PODKIT_EXPORT const char* HOSTRESULTTEXT(int32_t code) {
    for (const ResultText& result : kResults) {
        if (result.code == code) return result.text;
    }
    return "unknown result";
}
