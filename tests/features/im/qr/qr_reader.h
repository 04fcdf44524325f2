#pragma once

// Reads a QR code back out of a picture with ZXing, a reader independent of the encoder.

#include <QByteArray>
#include <QImage>

#include <ZXing/ReadBarcode.h>

#include <optional>

namespace velmora::testing {

// The bytes of the one QR code in `image`, or none when ZXing finds none.
inline std::optional<QByteArray> readQrCode(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return std::nullopt;
    const auto &bytes = result.bytes();
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

} // namespace velmora::testing
