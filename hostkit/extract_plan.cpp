/*
 * Plans a distinct output path for the entries to extract, without touching the disk. plan_extract
 * first collects the targets and the folders they need, then lets stored names claim their paths,
 * and last renames the entries that found theirs in use. Paths are compared through the caller's
 * key, so the same plan serves file systems with and without letter case.
 */
#include "hostkit/extract_plan.h"

#include <set>

#include "hostkit/names.h"

namespace hostkit {

std::string joined_parts(const std::vector<std::string>& parts) {
    std::string path;
    for (const std::string& part : parts)
        path += (path.empty() ? "" : "/") + part;
    return path;
}

std::vector<ExtractTarget> plan_extract(const std::vector<Entry>& entries,
                                        const std::vector<int16_t>& indices, const NameKey& key) {
    std::vector<ExtractTarget> targets;
    std::set<int16_t> planned;
    std::set<std::string> folders;
    for (const int16_t index : indices) {
        if (index < 0 || static_cast<size_t>(index) >= entries.size()) continue;
        if (!planned.insert(index).second) continue;  // named twice: written once
        ExtractTarget target{index, safe_parts(entries[static_cast<size_t>(index)].name, index)};
        std::vector<std::string> folder;
        for (size_t i = 0; i + 1 < target.parts.size(); ++i) {
            folder.push_back(target.parts[i]);
            // Parts A, B and C.TXT record the folders A and A/B.
            folders.insert(key(joined_parts(folder)));
        }
        targets.push_back(std::move(target));
    }
    // Names as stored go first; only the entries that lost theirs get a new one.
    std::set<std::string> taken;
    std::vector<bool> kept(targets.size(), false);
    for (size_t i = 0; i < targets.size(); ++i) {
        const std::string file = key(joined_parts(targets[i].parts));
        // The folder test comes first, so a file that loses to a folder does not claim the path.
        kept[i] = !folders.count(file) && taken.insert(file).second;
    }
    for (size_t i = 0; i < targets.size(); ++i) {
        if (kept[i]) continue;
        ExtractTarget& target = targets[i];
        std::string file = key(joined_parts(target.parts));
        while (taken.count(file) || folders.count(file)) {
            // Entry 12 named A becomes A~12 and, if that is in use too, A~12~12.
            target.parts.back() += "~" + std::to_string(target.index);
            file = key(joined_parts(target.parts));
        }
        taken.insert(file);
    }
    return targets;
}

}  // namespace hostkit
