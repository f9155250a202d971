#pragma once
// Dialog templates are measured in dialog units: about 1.5 pixels across and
// 1.625 down for the 8 point dialog font at 96 dpi.

#include <QSize>

#include <cmath>

namespace frontends {

inline QSize DialogUnitsToPixels(int width, int height) {
    return QSize(static_cast<int>(std::lround(width * 1.5)), static_cast<int>(std::lround(height * 1.625)));
}

} // namespace frontends
