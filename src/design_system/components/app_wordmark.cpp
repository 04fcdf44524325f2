/*
 * Shows a branding image, or the name as text when no image could be read. The constructor loads
 * the file once into m_image, and from then on that image, null or not, decides both the
 * proportions and what is painted. aspectRatio() feeds sizeHint(), and paintEvent() centres a box
 * of that hinted size, so layout and drawing share one calculation.
 */
#include "design_system/components/app_wordmark.h"

#include "design_system/theme/text_style.h"
#include "design_system/tokens/design_tokens.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>

namespace velmora::design {
namespace {

const QString kName = QStringLiteral("Velmora");

TextStyle nameStyle(qreal height)
{
    TextStyle style;
    // Letter spacing is derived from the size, so the text keeps its proportions at every height:
    // a height of 50 gives size 36 and spacing -0.72.
    style.size = height * 0.72;
    style.weight = 800;
    style.letterSpacing = -0.02 * style.size;
    style.color = QColor::fromRgba(tokens::kBrandBlue);
    return style;
}

// The wordmark is a PNG; without the format given, and above all when the file is missing, QImage::load
// asks every image format plug-in to identify it, loading them all while the first screen is built.
QImage loadWordmark(const QString &path)
{
    if (!QFileInfo::exists(path))
        return {};
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace

AppWordmark::AppWordmark(int height, int maxWidth, QWidget *parent)
    : QWidget(parent)
    , m_height(height)
    , m_maxWidth(maxWidth)
    , m_image(loadWordmark(assetPath()))
{
    setObjectName(QStringLiteral("appWordmark"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString AppWordmark::assetPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/vantrel_assets/branding/app_wordmark.png"));
}

void AppWordmark::setImage(const QImage &image)
{
    m_image = image;
    // The size hint depends on the image's proportions, so the layout has to ask again; a repaint
    // alone would keep the old box.
    updateGeometry();
    update();
}

qreal AppWordmark::aspectRatio() const
{
    if (!m_image.isNull() && m_image.height() > 0)
        return qreal(m_image.width()) / m_image.height();
    // Without an image the ratio comes from the measured text at full height, so the fallback
    // obeys the same width limit.
    const TextStyle style = nameStyle(m_height);
    return QFontMetricsF(style.font()).horizontalAdvance(kName) / m_height;
}

QSize AppWordmark::sizeHint() const
{
    const qreal naturalWidth = m_height * aspectRatio();
    if (naturalWidth <= m_maxWidth)
        return QSize(qRound(naturalWidth), m_height);
    // Too wide: the width is pinned and the height follows. With height 40, ratio 6 and maximum
    // 200, the natural 240 becomes 200 by 33.
    return QSize(m_maxWidth, qRound(m_maxWidth / aspectRatio()));
}

void AppWordmark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSize box = sizeHint().boundedTo(size());
    const QRectF target((width() - box.width()) / 2.0, (height() - box.height()) / 2.0, box.width(), box.height());
    if (!m_image.isNull()) {
        painter.drawImage(target, m_image);
        return;
    }
    // The box can be lower than m_height after the width limit, so the font shrinks with it: 33 of
    // 40 gives a scale of 0.825.
    const qreal scale = target.height() / m_height;
    const TextStyle style = nameStyle(m_height * scale);
    painter.setFont(style.font());
    painter.setPen(style.color);
    painter.drawText(target, Qt::AlignCenter, kName);
}

} // namespace velmora::design
