// What the editor hands to the library: paths in the library's encoding, failure texts, and
// the host kit's host objects (list boxes, device contexts, memory blocks, the archive lock).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>

#include "hostkit/host_objects.h"
#include "podkit/podkit.h"

namespace studio {

// "FILE: text of the result code", the one form every failure is shown in.
QString failure_text(const QString& file, int32_t code);

// A path as the library takes it (the local 8-bit encoding); empty when it is longer than the
// library keeps (255 characters), since a cut path would name another file.
QByteArray library_path(const QString& path);

// The host objects are the host kit's.
using hostkit::ArchiveLock;
using hostkit::HostBlock;
using hostkit::HostDc;
using hostkit::HostList;

// The device context's surface as an image, without a copy: valid as long as the dc lives.
QImage dc_image(const HostDc& dc);

}  // namespace studio
