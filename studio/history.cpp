#include "history.h"

#include <QObject>

#include "frame/bytes.h"
#include "host_objects.h"
#include "podkit/podkit.h"

namespace studio {
namespace {

// The backup record in front of replacement data (20 bytes, little-endian): magic, archive
// time, former offset, former size, 16-bit entry index, 16-bit tag.
constexpr int32_t kTimeField = 4;
constexpr int32_t kFormerOffsetField = 8;
constexpr int32_t kFormerSizeField = 12;
constexpr int32_t kIndexField = 16;
constexpr int32_t kTagField = 18;

enum class Found { kRecord, kNone, kForeign };

Found read_record(const QByteArray& path, int32_t data_offset, int16_t index, BackupStep& step) {
    if (data_offset < POD_HEADER_SIZE + POD_BACKUP_RECORD_SIZE) return Found::kNone;
    uint8_t bytes[POD_BACKUP_RECORD_SIZE];
    const int32_t at = data_offset - POD_BACKUP_RECORD_SIZE;
    if (FILEREADSTRING(bytes, at, POD_BACKUP_RECORD_SIZE, path.constData()) !=
        POD_BACKUP_RECORD_SIZE) {
        return Found::kNone;
    }
    if (frame::get_le32(bytes) != POD_BACKUP_MAGIC ||
        frame::get_le16(bytes + kTagField) != POD_BACKUP_TAG) {
        return Found::kNone;
    }
    if (frame::get_le16(bytes + kIndexField) != index) return Found::kForeign;
    step = {at, frame::get_le32(bytes + kTimeField), frame::get_le32(bytes + kFormerOffsetField),
            frame::get_le32(bytes + kFormerSizeField)};
    return Found::kRecord;
}

}  // namespace

BackupChain backup_chain(const QString& archive_path, int16_t index, int32_t offset) {
    BackupChain chain;
    const QByteArray path = library_path(archive_path);
    for (;;) {
        BackupStep step;
        const Found found = read_record(path, offset, index, step);
        if (found == Found::kForeign) {
            chain.problem =
                QObject::tr("a record of another entry stands in front: restore refuses it");
            break;
        }
        if (found == Found::kNone) break;
        chain.steps.push_back(step);
        // A sound chain only goes down the file; anything else is a damaged archive.
        if (step.former_offset >= offset) {
            chain.problem = QObject::tr("the chain loops here");
            break;
        }
        offset = step.former_offset;
    }
    return chain;
}

}  // namespace studio
