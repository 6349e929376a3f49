// The directory listing: rows of the loaded archive in a sizes list and a names list.
#pragma once

#include <cstdint>

#include "pod/directory.h"
#include "podkit/podkit.h"

// Adds the rows of one record, which is entry `index` of the locked table: the size text to the
// sizes list (item data: the offset), then the names row to the names list at the position the
// sizes list chose (item data: the index). A handle of 0 leaves that list alone.
void PODLISTENTRY(podkit_handle sizes_list, podkit_handle names_list, const pod::DirRecord& record,
                  int16_t index);
