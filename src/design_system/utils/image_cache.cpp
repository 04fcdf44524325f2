#include "design_system/utils/image_cache.h"

#include <QCoreApplication>

#include <coroutine>
#include <exception>
#include <optional>
#include <stdexcept>
#include <vector>

namespace velmora::design {
namespace {

std::shared_ptr<ImageLoader> &installedLoader()
{
    static std::shared_ptr<ImageLoader> loader;
    return loader;
}

int costInKiB(qint64 bytes) { return int(std::max<qint64>(1, bytes / 1024)); }

} // namespace

std::shared_ptr<ImageLoader> defaultImageLoader() { return installedLoader(); }

void setDefaultImageLoader(std::shared_ptr<ImageLoader> loader) { installedLoader() = std::move(loader); }

QCoro::Task<QByteArray> ImageLoader::fetchCancellable(QUrl url, qint64 maxBytes, std::shared_ptr<network::CancelToken>)
{
    return fetch(std::move(url), maxBytes);
}

bool isAllowedImageUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// A fetch in flight: the first caller fetches, later callers wait for its outcome. Waiters resume
// through the event loop.
struct ImageCache::Pending
{
    std::optional<QByteArray> bytes;
    std::exception_ptr failure;
    bool done = false;
    std::vector<std::coroutine_handle<>> waiters;
    // Handed to the loader; fired once nobody wants the bytes any more.
    std::shared_ptr<network::CancelToken> cancel = network::CancelToken::create();
    int interested = 0;  // callers whose interest has not been cancelled
    bool pinned = false; // a caller without an interest token waits for it

    void finish()
    {
        done = true;
        for (auto handle : std::exchange(waiters, {}))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }

    struct Awaiter
    {
        std::shared_ptr<Pending> pending;
        bool await_ready() const noexcept { return pending->done; }
        void await_suspend(std::coroutine_handle<> handle) { pending->waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };
};

ImageCache &ImageCache::instance()
{
    static ImageCache cache;
    return cache;
}

void ImageCache::follow(const QString &key, const std::shared_ptr<Pending> &pending,
                        const std::shared_ptr<network::CancelToken> &interest)
{
    if (!interest) {
        pending->pinned = true;
        return;
    }
    ++pending->interested;
    std::weak_ptr<Pending> weak = pending;
    // The connection lives as long as the pending fetch's own token: no call reaches a finished fetch.
    QObject::connect(interest.get(), &network::CancelToken::cancelled, pending->cancel.get(), [this, key, weak] {
        const std::shared_ptr<Pending> followed = weak.lock();
        if (!followed || followed->done || --followed->interested > 0 || followed->pinned)
            return;
        // Nobody waits for it: stop the fetch, and let the next caller start afresh.
        if (m_pending.value(key) == followed)
            m_pending.remove(key);
        followed->cancel->cancel(QStringLiteral("no view wants the picture"));
    });
}

QCoro::Task<QByteArray> ImageCache::bytes(const QUrl &url, qint64 maxBytes, std::shared_ptr<ImageLoader> loader,
                                          std::shared_ptr<network::CancelToken> interest)
{
    const QString key = url.toString(QUrl::FullyEncoded);
    if (interest && interest->isCancelled())
        throw std::runtime_error("image fetch cancelled");
    // Results go back as copies: QCoro moves from an lvalue handed to co_return.
    if (const QByteArray *cached = m_bytes.object(key)) {
        QByteArray copy = *cached;
        co_return copy;
    }

    if (auto it = m_pending.constFind(key); it != m_pending.constEnd()) {
        std::shared_ptr<Pending> pending = *it;
        follow(key, pending, interest);
        Pending::Awaiter awaiter{pending};
        co_await awaiter;
        if (pending->failure)
            std::rethrow_exception(pending->failure);
        QByteArray copy = *pending->bytes;
        co_return copy;
    }

    if (!loader)
        throw std::runtime_error("no image loader");
    auto pending = std::make_shared<Pending>();
    m_pending.insert(key, pending);
    follow(key, pending, interest);
    ++m_fetches;
    try {
        QByteArray fetched = co_await loader->fetchCancellable(url, maxBytes, pending->cancel);
        m_bytes.insert(key, new QByteArray(fetched), costInKiB(fetched.size()));
        pending->bytes = std::move(fetched);
    } catch (...) {
        pending->failure = std::current_exception();
    }
    if (m_pending.value(key) == pending)
        m_pending.remove(key);
    pending->finish();
    if (pending->failure)
        std::rethrow_exception(pending->failure);
    QByteArray copy = *pending->bytes;
    co_return copy;
}

QImage ImageCache::image(const QString &key) const
{
    const QImage *cached = m_images.object(key);
    return cached ? *cached : QImage();
}

void ImageCache::insertImage(const QString &key, const QImage &image)
{
    m_images.insert(key, new QImage(image), costInKiB(image.sizeInBytes()));
}

void ImageCache::clear()
{
    m_bytes.clear();
    m_images.clear();
    m_fetches = 0;
}

} // namespace velmora::design
