#pragma once

// The one picture of an invitation link that the client saves: a 512 by 512 PNG of its QR code.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

#include <optional>

namespace velmora::im {

inline constexpr int kImInviteQrPngSide = 512;
// The blank border that readers need around a symbol, in modules.
inline constexpr int kImInviteQrQuietModules = 4;

// The code of `text` at medium error correction, black on white: every module the same whole number of
// pixels, no smoothing, at least four modules of white on each side, the symbol centred. None when the
// text does not fit a QR code at that size.
std::optional<QImage> imRenderInviteQrImage(const QString &text);

// imRenderInviteQrImage as PNG bytes, made on a worker thread; none when any step fails. Never throws.
QCoro::Task<std::optional<QByteArray>> imEncodeInviteQrPng(QString text);

} // namespace velmora::im
