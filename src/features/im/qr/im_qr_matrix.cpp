#include "features/im/qr/im_qr_matrix.h"

#include <qrencode.h>

#include <memory>

namespace velmora::im {

ImQrMatrix::ImQrMatrix(int size, std::vector<bool> dark)
    : m_size(size)
    , m_dark(std::move(dark))
{
}

std::optional<ImQrMatrix> imEncodeQrMatrix(const QString &text, ImQrErrorCorrection level)
{
    const QByteArray bytes = text.toUtf8();
    // Byte mode for the whole text: what a reader decodes is exactly these bytes.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                          level == ImQrErrorCorrection::low ? QR_ECLEVEL_L : QR_ECLEVEL_M),
        &QRcode_free);
    if (!code || code->width <= 0)
        return std::nullopt;
    const int size = code->width;
    std::vector<bool> dark(std::size_t(size) * std::size_t(size));
    for (std::size_t i = 0; i < dark.size(); ++i)
        dark[i] = (code->data[i] & 1) != 0; // bit 0 is the module's colour
    return ImQrMatrix(size, std::move(dark));
}

} // namespace velmora::im
