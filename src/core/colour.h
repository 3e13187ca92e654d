// Colours are written as the forms give them, &H00BBGGRR& (blue in the high byte).
#pragma once

#include <QColor>

#include <cstdint>

namespace vintora {

constexpr QRgb fromBgr(std::uint32_t bgr)
{
    return qRgb(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

namespace colours {
constexpr QRgb Grey = fromBgr(0x00C0C0C0);
constexpr QRgb White = fromBgr(0x00FFFFFF);
constexpr QRgb LightCyan = fromBgr(0x00FFFFC0);
constexpr QRgb LightPeach = fromBgr(0x00C0E0FF);
constexpr QRgb LightYellow = fromBgr(0x00C0FFFF);
constexpr QRgb Black = fromBgr(0x00000000);
} // namespace colours

} // namespace vintora
