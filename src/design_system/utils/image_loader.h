#pragma once

#include "core/network/cancel_token.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QUrl>

#include <memory>

namespace velmora::design {

// Fetches the bytes of an image. The application wires one to its HTTP client; tests use a fake.
class ImageLoader
{
public:
    virtual ~ImageLoader() = default;

    // The bytes at `url`; throws on any failure. A loader should stop (and throw) once more than
    // `maxBytes` arrive; the image view checks the size again either way.
    virtual QCoro::Task<QByteArray> fetch(QUrl url, qint64 maxBytes) = 0;

    // The same, given up (and throwing) as soon as `cancel` fires, so that a picture nobody waits for
    // any more stops taking a connection. The default cannot stop: it runs fetch() to its end.
    virtual QCoro::Task<QByteArray> fetchCancellable(QUrl url, qint64 maxBytes,
                                                     std::shared_ptr<network::CancelToken> cancel);
};

// The loader that image views use unless they were given one; null until the application sets it.
std::shared_ptr<ImageLoader> defaultImageLoader();
void setDefaultImageLoader(std::shared_ptr<ImageLoader> loader);

// Only http and https URLs with a host are fetched.
bool isAllowedImageUrl(const QUrl &url);

} // namespace velmora::design
