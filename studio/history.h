// An entry's backup chain: the records its replacements left in the archive, newest first,
// each with the archive time before that replacement and the data it replaced.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace studio {

struct BackupStep {
    int32_t at = 0;             // where the record lies in the archive
    int32_t time = 0;           // the archive's file time before the replacement
    int32_t former_offset = 0;  // the data that a restore brings back
    int32_t former_size = 0;
};

struct BackupChain {
    std::vector<BackupStep> steps;  // newest first: steps[0] is what "restore last" undoes
    QString problem;                // why the chain ends early, when it does
};

// Follows the chain from the entry's current data down to its first data.
BackupChain backup_chain(const QString& archive_path, int16_t index, int32_t offset);

}  // namespace studio
