#pragma once

#include "design_system/utils/image_loader.h"

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QString>

#include <memory>

namespace velmora::design {

// Fetched image bytes and decoded images, each cache bounded by its size in bytes (least recently used
// entries go first), plus the fetches in flight, so that several views of one URL fetch it once.
class ImageCache
{
public:
    static constexpr qint64 kBytesBudget = 32 * 1024 * 1024;
    static constexpr qint64 kImagesBudget = 64 * 1024 * 1024;

    static ImageCache &instance();

    // The bytes of `url`: from the cache, from a fetch already running, or fetched now with `loader`.
    // Throws what the loader throws; a failure is not cached.
    //
    // `interest` says when the caller no longer wants the bytes. A fetch is cancelled once every caller
    // waiting for it has cancelled its interest (a caller without one always wants them); the callers
    // then get the loader's failure, and the next caller starts a fetch of its own.
    QCoro::Task<QByteArray> bytes(const QUrl &url, qint64 maxBytes, std::shared_ptr<ImageLoader> loader,
                                  std::shared_ptr<network::CancelToken> interest = {});

    // Decoded images by URL and decoded size.
    QImage image(const QString &key) const;
    void insertImage(const QString &key, const QImage &image);

    void clear();
    int fetchCount() const { return m_fetches; }

private:
    struct Pending;
    void follow(const QString &key, const std::shared_ptr<Pending> &pending,
                const std::shared_ptr<network::CancelToken> &interest);

    QCache<QString, QByteArray> m_bytes{int(kBytesBudget / 1024)};   // cost in KiB
    QCache<QString, QImage> m_images{int(kImagesBudget / 1024)};     // cost in KiB
    QHash<QString, std::shared_ptr<Pending>> m_pending;
    int m_fetches = 0;
};

} // namespace velmora::design
