// The folders `extract` writes into, below a target folder the user names. Each system makes
// them its own way; on every system nothing below the target folder is reached through a link.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "output.h"

namespace podcli {

class FolderTree {
public:
    // The target folder, made when missing; links in its own path are the user's choice.
    explicit FolderTree(const std::string& root);
    ~FolderTree();
    FolderTree(const FolderTree&) = delete;
    FolderTree& operator=(const FolderTree&) = delete;

    // The file at parts (folders, then the file name) as messages show it.
    std::string shown(const std::vector<std::string>& parts) const;

    // The output for the file at parts, its folders made where missing. A folder or a file
    // name that is a link is refused ("is a symbolic link (not followed)"), even with force.
    std::unique_ptr<Output> output(const std::vector<std::string>& parts, bool force,
                                   const FileId& archive);

private:
    struct Folders;
    std::unique_ptr<Folders> folders_;
};

// The file at parts below root as messages show it, before any folder is made.
std::string shown_below(const std::string& root, const std::vector<std::string>& parts);

// Whether something that extract would overwrite is at path: anything but a folder (a link
// counts, even one to a folder).
bool occupied(const std::string& path);

// The form of a path (parts joined by '/') under which the file system tells names apart:
// the path itself where letter case counts, a folded form where it does not.
std::string name_key(const std::string& path);

}  // namespace podcli
