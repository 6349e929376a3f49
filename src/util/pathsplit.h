// DOS path split and join. Neither touches the file system or the library's state.
#pragma once

#include <cstddef>

#include "util/pathparts.h"

// Splits path into drive, directory, name and extension. Leading spaces are skipped and at
// most 80 characters are looked at; each part keeps the first characters of a longer text.
void PATHSPLIT(const char* path, char* drive, char* directory, char* name, char* extension);

// Joins the parts: drive letter and colon, directory with a separator behind it, name, and the
// extension behind a dot. Any part may be empty; out must hold the joined text.
void PATHMERGE(char* out, const char* drive, const char* directory, const char* name,
               const char* extension);
