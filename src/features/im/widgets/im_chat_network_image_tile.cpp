/*
 * Sizes and shows a picture whose proportions become known after binding. bind resets the aspect
 * ratio for a new address and starts the load, and learnSize stores the real ratio when the image
 * reports it. Each change of ratio calls updateGeometry, so that the parent asks sizeForMaxWidth
 * again, which applies the limits of tileSize. The image and the badge are child widgets placed in
 * resizeEvent.
 */
#include "features/im/widgets/im_chat_network_image_tile.h"

#include "design_system/components/network_image.h"
#include "design_system/theme/app_theme.h"
#include "design_system/utils/painting.h"

#include <QPainter>

#include <cmath>

namespace velmora::im {
namespace {

constexpr int kBadgeInset = 6;

// "查看大图" on black at 45%, white 11 px semibold.
class Badge : public QWidget
{
public:
    explicit Badge(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // No layout manages the badge, so it takes its size from its own text once, here.
        resize(sizeHint());
    }
    static design::TextStyle style() { return design::TextStyle{}.withSize(11).withWeight(600).withColor(Qt::white); }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(style().font());
        // Adds 6 px on each side and 2 px above and below: a text 44.2 wide gives 45 + 12 = 57.
        return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 12, int(std::ceil(metrics.height())) + 4);
    }
    static QString text() { return QStringLiteral("查看大图"); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(design::withAlpha(Qt::black, 0.45));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
        painter.setFont(style().font());
        painter.setPen(style().color);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

// Fits the width first, then the height limit, then the minimum. On a screen 800 high the limit is
// 352: in 300 px, aspect 2 gives 300 x 150, aspect 0.5 gives 176 x 352, and aspect 10 gives 300 x
// 72 instead of 30 high.
QSizeF ImChatNetworkImageTile::tileSize(qreal aspect, qreal availableWidth, qreal screenHeight)
{
    const qreal a = aspect > 0.01 ? aspect : 1;
    const qreal limit = screenHeight * kMaxHeightShare;
    qreal height = availableWidth / a;
    qreal width = availableWidth;
    if (height > limit) {
        height = limit;
        width = a * limit;
    }
    // The minimum gives way when the row itself is narrower (or the screen lower) than it.
    width = std::min(std::max(width, kMinSide), availableWidth);
    // The upper bound is at least kMinSide, so a screen 100 high, with a limit of 44, still gives
    // a height of 72.
    height = std::min(std::max(height, kMinSide), std::max(limit, kMinSide));
    return QSizeF(width, height);
}

ImChatNetworkImageTile::ImChatNetworkImageTile(QWidget *parent)
    : ImBubbleBody(parent)
    , m_image(new design::NetworkImage(this))
    , m_badge(new Badge(this))
{
    setTappable(true);
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_image->setFit(design::NetworkImage::Fit::cover);
    m_image->setCornerRadius(8);
    connect(m_image, &design::NetworkImage::naturalSizeKnown, this, &ImChatNetworkImageTile::learnSize);
}

void ImChatNetworkImageTile::bind(const ImChatRow &model, const ImBodyLook &look)
{
    // Compared before setUrl, while the image still holds the previous address. Binding the same
    // picture again keeps its learned ratio, so the row does not jump back to a square.
    if (model.mediaUrl.trimmed() != m_image->url()) {
        m_aspect = 1; // a new picture starts square
        updateGeometry();
    }
    m_image->setSpinnerColor(look.inOwnBubble() ? design::withAlpha(Qt::white, 0.7) : QColor(colors::kAccent));
    m_image->setFailureText(QStringLiteral("[图片加载失败]"), look.body);
    m_image->setUrl(model.mediaUrl);
    if (m_image->naturalSize().isValid())
        learnSize(m_image->naturalSize());
}

void ImChatNetworkImageTile::learnSize(QSize natural)
{
    // An empty size would divide by zero or give a useless ratio, so the current one stays.
    if (natural.width() <= 0 || natural.height() <= 0)
        return;
    const qreal aspect = qreal(natural.width()) / natural.height();
    // 400 x 300 followed by 800 x 600 is the same ratio and needs no new layout.
    if (qFuzzyCompare(aspect, m_aspect))
        return;
    m_aspect = aspect;
    updateGeometry();
}

QSize ImChatNetworkImageTile::sizeForMaxWidth(int maxWidth) const
{
    const QSizeF size = tileSize(m_aspect, maxWidth, screenHeight());
    return QSize(int(std::lround(size.width())), int(std::lround(size.height())));
}

void ImChatNetworkImageTile::resizeEvent(QResizeEvent *)
{
    m_image->setGeometry(rect());
    m_badge->move(width() - kBadgeInset - m_badge->width(), height() - kBadgeInset - m_badge->height());
    m_badge->raise();
}

} // namespace velmora::im
