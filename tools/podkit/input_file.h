// Files the tool reads by offset (the host kit's ReadFile): a refusal ends the command with one
// line naming the file.
#pragma once

#include <string>

#include "hostkit/file.h"

namespace podcli {

class InputFile : public hostkit::ReadFile {
public:
    // `no_links`: a symbolic link at the path is refused rather than followed.
    explicit InputFile(const std::string& path, bool no_links = false);
};

}  // namespace podcli
