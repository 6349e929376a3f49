/*
 * Puts a number before its noun, with the singular for exactly 1, so 0 gives "0 bytes"; the nouns
 * go through Qt's translation.
 */
#include "words.h"

#include <QObject>

namespace studio {

QString counted(qint64 count, const QString& one, const QString& many) {
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? one : many);
}

QString byte_count(qint64 count) {
    return counted(count, QObject::tr("byte"), QObject::tr("bytes"));
}

QString entry_count(qint64 count) {
    return counted(count, QObject::tr("entry"), QObject::tr("entries"));
}

}  // namespace studio
