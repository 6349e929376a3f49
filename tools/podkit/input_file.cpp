/*
 * Opens the file during construction and turns a refused open into a failure naming the path.
 */
#include "input_file.h"

#include "cli.h"

namespace podcli {

InputFile::InputFile(const std::string& path, bool no_links) {
    const hostkit::Status opened = open(path, no_links);
    if (!opened.ok()) fail(path + ": " + opened.text);
}

}  // namespace podcli
