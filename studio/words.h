// Counts in words, singular and plural done right: "1 entry", "2 entries", "1 byte".
#pragma once

#include <QString>
#include <QtGlobal>

namespace studio {

QString counted(qint64 count, const QString& one, const QString& many);
QString byte_count(qint64 count);
QString entry_count(qint64 count);

}  // namespace studio
