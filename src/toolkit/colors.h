#pragma once

#include <QColor>

#include <cstdint>

namespace vantelo {

// A colour value as the original toolkit stores it: red in bits 0-7, green in 8-15, blue in
// 16-23. Bits 24-31 mark special values (system colour references, "none"); code that
// paints with a TColor reads the three low bytes as they stand and never resolves them.
using TColor = uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clWhite = 0xFFFFFF;
// A reference to the system's button-face colour, not a colour of its own.
inline constexpr TColor clBtnFace = 0x8000000F;
// "No colour": an image list with this background keeps the transparency of its frames.
inline constexpr TColor clNone = 0x1FFFFFFF;

inline QColor toQColor(TColor color)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

inline TColor toTColor(const QColor &color)
{
    const QRgb rgb = color.rgb();
    return TColor(qRed(rgb)) | TColor(qGreen(rgb)) << 8 | TColor(qBlue(rgb)) << 16;
}

} // namespace vantelo
