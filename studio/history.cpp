/*
 * Walks an entry's backup records through the library's file reader and turns the result into
 * plain steps plus a readable reason when the walk stopped early.
 */
#include "history.h"

#include <QObject>

#include "host_objects.h"
#include "pod/survey.h"
#include "podkit/podkit.h"

namespace studio {
namespace {

QString end_text(pod::ChainEnd end) {
    switch (end) {
        // Reaching the first data is the normal end. It falls through to the empty text, which
        // leaves BackupChain::problem empty.
        case pod::ChainEnd::first_data:
            break;
        case pod::ChainEnd::half_marked:
            return QObject::tr("a damaged record stands in front: the chain ends here");
        case pod::ChainEnd::unreadable:
            return QObject::tr("the archive cannot be read here");
        case pod::ChainEnd::foreign:
            return QObject::tr("a record of another entry stands in front: restore refuses it");
        case pod::ChainEnd::former_outside:
            return QObject::tr("a record points outside the archive's data: the chain ends here");
    }
    return {};
}

}  // namespace

BackupChain backup_chain(const QString& archive_path, int16_t index, int32_t offset) {
    // The reader below captures these bytes by reference, so they have to live until walk_chain()
    // returns.
    const QByteArray path = library_path(archive_path);
    const pod::Chain walked = pod::walk_chain(
        [&path](int64_t at, uint8_t* buffer, size_t length) -> int64_t {
            return FILEREADSTRING(buffer, static_cast<int32_t>(at), static_cast<int32_t>(length),
                                  path.constData());
        },
        index, offset);
    BackupChain chain;
    // The steps keep the order of the walk, which starts at the current data, so the newest
    // replacement comes first.
    for (const pod::ChainStep& step : walked.steps) {
        chain.steps.push_back(
            {step.at, step.record.time, step.record.former_offset, step.record.former_size});
    }
    chain.problem = end_text(walked.end);
    return chain;
}

}  // namespace studio
