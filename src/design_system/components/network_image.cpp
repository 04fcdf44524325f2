/*
 * Fetches, decodes and paints one network picture, with a spinner while it waits and a text or
 * glyph when it fails. setUrl() resets the view and starts the load() coroutine, which tries the
 * shared decoded-image cache, then the bytes, then a pool-thread decode, and ends in setState().
 * m_generation ties these together: a change of URL or a repeat decode raises it, and a load()
 * that wakes with another number leaves the widget untouched. paintEvent() draws from m_state and
 * what load() stored, so setState() always asks for a repaint.
 */
#include "design_system/components/network_image.h"

#include "core/async/fire_and_forget.h"
#include "core/log/log.h"
#include "design_system/components/spinner.h"
#include "design_system/theme/app_theme.h"
#include "design_system/utils/icons.h"
#include "design_system/utils/image_cache.h"
#include "design_system/utils/painting.h"
#include "design_system/utils/styled_text.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

#include <cmath>
#include <utility>

namespace velmora::design {
namespace {

// The longest side, in pixels, that the header may announce before decodeScaled() gives up.
constexpr int kMaxSide = 16384;

// What a decode hands back to the UI thread. A null image means failure, whatever the cause.
struct Decoded
{
    QImage image;
    // The picture's size before scaling, with width and height as they are after rotation.
    QSize natural;
};

// Decodes at the smallest size that still covers (or fits) the target, never above the picture's own
// size. Runs on a pool thread.
Decoded decodeScaled(QByteArray bytes, QSize target, bool cover)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(NetworkImage::kDecodeAllocationLimitMiB);
    reader.setAutoTransform(true);
    // Asks for the announced size before any pixels are decoded, so an oversized picture is turned
    // away early. It can be invalid when the format doesn't tell; then neither the side check nor
    // the scaling applies.
    QSize natural = reader.size();
    if (natural.isValid() && (natural.width() > kMaxSide || natural.height() > kMaxSide))
        return {};
    if (natural.isValid() && !natural.isEmpty() && target.isValid() && !target.isEmpty()) {
        const qreal sx = qreal(target.width()) / natural.width();
        const qreal sy = qreal(target.height()) / natural.height();
        // Cover takes the larger ratio and contain the smaller. A 4000 x 2000 picture for a 500 x
        // 500 target has ratios 0.125 and 0.25: cover decodes 1000 x 500, contain 500 x 250. The
        // cap of 1.0 prevents enlarging.
        const qreal scale = std::min<qreal>(1.0, cover ? std::max(sx, sy) : std::min(sx, sy));
        if (scale < 1.0) {
            // Rounding up keeps a covering picture from ending a pixel short, and the floor of 1
            // keeps a very thin picture from getting an empty side.
            reader.setScaledSize(QSize(std::max(1, int(std::ceil(natural.width() * scale))),
                                       std::max(1, int(std::ceil(natural.height() * scale)))));
        }
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (!natural.isValid())
        natural = image.size();
    // The reader's size is the one before auto-transform, while the image comes out already
    // turned. The bit is set for every quarter-turn orientation, so a stored 4000 x 3000 is
    // reported as 3000 x 4000.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        natural.transpose();
    return {image, natural};
}

// Runs decodeScaled() on the global pool and returns at once. The promise is move-only, so a
// shared pointer holds it for the job; finish() is what lets the coroutine awaiting the future go
// on.
QFuture<Decoded> decodeOffThread(QByteArray bytes, QSize target, bool cover)
{
    auto promise = std::make_shared<QPromise<Decoded>>();
    QFuture<Decoded> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, bytes = std::move(bytes), target, cover]() mutable {
        promise->addResult(decodeScaled(std::move(bytes), target, cover));
        promise->finish();
    });
    return future;
}

// The same URL decodes to different images for different targets and fits, so both are in the key:
// a 300 x 200 cover gives "url@300x200c".
QString cacheKey(const QString &url, QSize target, bool cover)
{
    return QStringLiteral("%1@%2x%3%4").arg(url).arg(target.width()).arg(target.height()).arg(cover ? 'c' : 'f');
}

} // namespace

NetworkImage::NetworkImage(QWidget *parent)
    : NetworkImage(defaultImageLoader(), parent)
{
}

NetworkImage::NetworkImage(std::shared_ptr<ImageLoader> loader, QWidget *parent)
    : QWidget(parent)
    , m_loader(std::move(loader))
    , m_spinTimer(new QTimer(this))
{
    // About 60 frames a second. The timer is started only while a load is shown, by setState() and
    // showEvent().
    m_spinTimer->setInterval(16);
    connect(m_spinTimer, &QTimer::timeout, this, [this] {
        ++m_frame;
        update();
    });
}

NetworkImage::~NetworkImage()
{
    dropInterest();
}

// Gives up this view's claim on the fetch under way. The member is emptied before cancel() runs,
// so a repeated call, or one made from within the cancelling, finds nothing to do.
void NetworkImage::dropInterest()
{
    if (const std::shared_ptr<network::CancelToken> interest = std::exchange(m_interest, nullptr))
        interest->cancel(QStringLiteral("the image view moved on"));
}

void NetworkImage::setUrl(const QString &url)
{
    const QString trimmed = url.trimmed();
    // The same URL again changes nothing while loading, loaded or failed; setting an empty URL in
    // between makes it load anew.
    if (trimmed == m_url && m_state != State::empty)
        return;
    m_url = trimmed;
    // Raised before dropInterest(), so that a load woken by the cancelling already sees a foreign
    // generation and reports no failure.
    ++m_generation;
    dropInterest();
    m_image = QImage();
    m_naturalSize = QSize();
    m_decodedFor = QSize();
    if (m_url.isEmpty()) {
        setState(State::empty);
        return;
    }
    if (!isAllowedImageUrl(QUrl(m_url))) {
        log::write(u"design", u"imageUrlRefused", {{QStringLiteral("url"), m_url}});
        setState(State::failed);
        return;
    }
    // Set before load() is called: the coroutine runs at once up to its first suspension, so a
    // cached picture can reach the loaded state before setUrl() returns.
    setState(State::loading);
    async::fireAndForget(load(m_url, m_generation), "design");
}

// Repaints the picture in hand with the new fit. load() reads the fit when it starts, so only
// later decodes are scaled for it.
void NetworkImage::setFit(Fit fit)
{
    m_fit = fit;
    update();
}

void NetworkImage::setCornerRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void NetworkImage::setSpinnerColor(const QColor &color)
{
    m_spinnerColor = color;
    update();
}

void NetworkImage::setFailureText(const QString &text, const TextStyle &style)
{
    m_failureText = text;
    m_failureStyle = style;
    update();
}

// The widget's size in device pixels: 100 x 80 at a ratio of 2 gives 200 x 160.
QSize NetworkImage::targetPixels() const
{
    return (QSizeF(size()) * devicePixelRatioF()).toSize();
}

// Takes the URL by value because the coroutine outlives its caller's string. The widget may be
// deleted or given another URL during either co_await, so after each one `self` is tested first
// and the generation second, before any member is used.
QCoro::Task<> NetworkImage::load(QString url, int generation)
{
    QPointer<NetworkImage> self(this);
    const QSize target = targetPixels();
    const bool cover = m_fit == Fit::cover;
    const QString key = cacheKey(url, target, cover);
    ImageCache &cache = ImageCache::instance();
    if (QImage cached = cache.image(key); !cached.isNull()) {
        m_image = cached;
        m_decodedFor = target;
        // The cached image is scaled down, so its original size travels with it as a text entry
        // such as "4000x3000", written further below after a decode.
        const QStringList natural = cached.text(QStringLiteral("natural")).split(QLatin1Char('x'));
        if (natural.size() == 2)
            m_naturalSize = QSize(natural[0].toInt(), natural[1].toInt());
        setState(State::loaded);
        if (m_naturalSize.width() > 0 && m_naturalSize.height() > 0)
            Q_EMIT naturalSizeKnown(m_naturalSize);
        co_return;
    }
    // A repeat decode after a resize can start while an earlier one still fetches; setUrl() has
    // dropped its interest already.
    dropInterest();
    m_interest = network::CancelToken::create();
    QByteArray bytes;
    try {
        bytes = co_await cache.bytes(QUrl(url), m_maxBytes, m_loader, m_interest);
    } catch (const std::exception &e) {
        // A fetch that ends in an exception because the view moved on is neither logged nor shown
        // as failed.
        if (self && self->m_generation == generation) {
            log::write(u"design", u"imageFetchFailed", {{QStringLiteral("url"), url}, {QStringLiteral("error"), e.what()}});
            setState(State::failed);
        }
        co_return;
    }
    if (!self || m_generation != generation)
        co_return;
    // Compared with the cap as it is now, which setMaxBytes() may have changed during the fetch.
    if (bytes.size() > m_maxBytes) {
        log::write(u"design", u"imageTooLarge", {{QStringLiteral("url"), url}, {QStringLiteral("bytes"), bytes.size()}});
        setState(State::failed);
        co_return;
    }
    QFuture<Decoded> decoding = decodeOffThread(std::move(bytes), target, cover);
    const Decoded decoded = co_await decoding;
    if (!self || m_generation != generation)
        co_return;
    if (decoded.image.isNull()) {
        log::write(u"design", u"imageDecodeFailed", {{QStringLiteral("url"), url}});
        setState(State::failed);
        co_return;
    }
    QImage image = decoded.image;
    image.setText(QStringLiteral("natural"),
                  QStringLiteral("%1x%2").arg(decoded.natural.width()).arg(decoded.natural.height()));
    // Stored under the target and fit that the decode was made for, not those the widget may have
    // by now.
    cache.insertImage(key, image);
    m_image = image;
    m_decodedFor = target;
    // A repeat decode keeps m_naturalSize, so its size isn't announced twice here; setUrl() clears
    // it for a new picture.
    const bool firstSize = !m_naturalSize.isValid();
    m_naturalSize = decoded.natural;
    setState(State::loaded);
    if (firstSize && m_naturalSize.width() > 0 && m_naturalSize.height() > 0)
        Q_EMIT naturalSizeKnown(m_naturalSize);
}

void NetworkImage::setState(State state)
{
    const bool changed = state != m_state;
    m_state = state;
    // A hidden widget doesn't animate; showEvent() starts the timer if the load is still running
    // by then.
    if (m_state == State::loading && isVisible())
        m_spinTimer->start();
    else
        m_spinTimer->stop();
    // Repaints even when the state stays the same, since a repeat decode goes from loaded to
    // loaded with a sharper image.
    update();
    if (changed)
        Q_EMIT stateChanged(state);
}

void NetworkImage::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    if (m_radius > 0)
        painter.setClipPath(roundedRectPath(box, m_radius));
    switch (m_state) {
    case State::empty:
        break;
    case State::loading: {
        const qreal side = std::min<qreal>(28, std::min(box.width(), box.height()) - 4);
        paintSpinnerFrame(painter, QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side),
                          m_spinnerColor.isValid() ? m_spinnerColor : theme.colors.primary, 2, m_frame);
        break;
    }
    case State::loaded: {
        const QSizeF imageSize = QSizeF(m_image.size()) / devicePixelRatioF();
        // A 1000 x 500 image in a 100 x 100 box is drawn 200 x 100 from x = -50 for cover, its
        // sides cut off by the widget, and 100 x 50 from y = 25 for contain.
        QSizeF drawn = imageSize.scaled(box.size(), m_fit == Fit::cover ? Qt::KeepAspectRatioByExpanding
                                                                        : Qt::KeepAspectRatio);
        const QRectF target(box.center().x() - drawn.width() / 2, box.center().y() - drawn.height() / 2, drawn.width(),
                            drawn.height());
        painter.drawImage(target, m_image);
        break;
    }
    case State::failed:
        if (m_failureText.isEmpty()) {
            QColor muted = theme.colors.onSurfaceVariant;
            muted.setAlphaF(0.6);
            paintIcon(painter, box, Icon::brokenImage, muted, std::min<qreal>(32, box.height() * 0.6));
        } else {
            const StyledText text(m_failureText, m_failureStyle, 0, Qt::AlignHCenter);
            const qreal width = std::max<qreal>(1, box.width() - 8);
            const qreal height = text.sizeForWidth(width).height();
            text.paint(painter, QPointF(4, box.center().y() - height / 2), width);
        }
        break;
    }
}

void NetworkImage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Shown noticeably larger than decoded: decode again from the cached bytes.
    const QSize target = targetPixels();
    // Compares target with target: a picture decoded for a width of 200 is redone above 250. An
    // image that already has a side at its natural size is left alone, as a new decode would add
    // no detail. The state stays loaded, so the old picture is shown meanwhile.
    if (m_state == State::loaded && m_decodedFor.isValid() && m_naturalSize.isValid()
        && (target.width() > m_decodedFor.width() * 5 / 4 || target.height() > m_decodedFor.height() * 5 / 4)
        && (m_image.width() < m_naturalSize.width() && m_image.height() < m_naturalSize.height())) {
        ++m_generation;
        async::fireAndForget(load(m_url, m_generation), "design");
    }
}

void NetworkImage::showEvent(QShowEvent *event)
{
    if (m_state == State::loading)
        m_spinTimer->start();
    QWidget::showEvent(event);
}

void NetworkImage::hideEvent(QHideEvent *event)
{
    m_spinTimer->stop();
    QWidget::hideEvent(event);
}

} // namespace velmora::design
