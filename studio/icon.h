// The editor's icon, drawn in code so that one description serves the window and the
// installed icon files.
#pragma once

#include <QImage>

namespace studio {

// The icon at size x size pixels, on a transparent ground.
QImage draw_icon(int size);

}  // namespace studio
