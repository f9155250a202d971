#pragma once
// DrivePick's dialogs were laid out in dialog units: about 1.5 pixels across
// and 1.625 down for the 8 point dialog font at 96 dpi.

#include <QSize>

#include <cmath>

namespace drivepick {

inline QSize DialogUnitsToPixels(int width, int height) {
    return QSize(static_cast<int>(std::lround(width * 1.5)), static_cast<int>(std::lround(height * 1.625)));
}

// The dialogs' background, RGB(128,184,223).
inline constexpr int kBackgroundRed = 128, kBackgroundGreen = 184, kBackgroundBlue = 223;

} // namespace drivepick
