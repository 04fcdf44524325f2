/*
 * Turns a text into a QR picture in memory and then into PNG bytes. imRenderInviteQrImage encodes
 * and paints synchronously; imEncodeInviteQrPng runs it together with the PNG compression on a
 * worker, and its caller resumes with the bytes or none.
 */
#include "features/im/qr/im_invite_qr_png.h"

#include "features/im/qr/im_qr_matrix.h"

#include "core/async/run_on_worker.h"
#include "core/log/log.h"

#include <QBuffer>
#include <QCoroFuture>

namespace velmora::im {

std::optional<QImage> imRenderInviteQrImage(const QString &text)
{
    const std::optional<ImQrMatrix> matrix = imEncodeQrMatrix(text, ImQrErrorCorrection::medium);
    if (!matrix)
        return std::nullopt;
    // Whole pixels per module, so that every module is sharp and the same size; what is left over widens
    // the quiet zone evenly.
    const int modules = matrix->size();
    // For 21 modules this gives 512 / 29 = 17 pixels, so the symbol is 357 wide and starts at 77;
    // for 177 modules it gives 512 / 185 = 2 pixels and a start at 79.
    const int modulePixels = kImInviteQrPngSide / (modules + 2 * kImInviteQrQuietModules);
    if (modulePixels < 1)
        return std::nullopt;
    const int origin = (kImInviteQrPngSide - modules * modulePixels) / 2;

    QImage image(kImInviteQrPngSide, kImInviteQrPngSide, QImage::Format_Grayscale8);
    if (image.isNull())
        return std::nullopt;
    image.fill(255);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            if (!matrix->isDark(x, y))
                continue;
            for (int row = 0; row < modulePixels; ++row) {
                // Grayscale8 has one byte per pixel, so pixel offsets serve as byte offsets within
                // a line.
                uchar *line = image.scanLine(origin + y * modulePixels + row) + origin + x * modulePixels;
                std::fill_n(line, modulePixels, uchar(0));
            }
        }
    }
    return image;
}

QCoro::Task<std::optional<QByteArray>> imEncodeInviteQrPng(QString text)
{
    // The lambda holds its own copy of the text and turns exceptions into none before they can
    // leave the worker.
    auto future = async::runOnWorker<std::optional<QByteArray>>([text]() -> std::optional<QByteArray> {
        try {
            const std::optional<QImage> image = imRenderInviteQrImage(text);
            if (!image)
                return std::nullopt;
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            if (!image->save(&buffer, "PNG") || bytes.isEmpty())
                return std::nullopt;
            return bytes;
        } catch (...) {
            return std::nullopt;
        }
    });
    std::optional<QByteArray> png = co_await future;
    // The log entry carries the length of the text, not the text itself.
    if (!png)
        log::write(u"im_qr", u"pngFailed", {{QStringLiteral("chars"), qint64(text.size())}});
    co_return png;
}

} // namespace velmora::im
