#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace velmora::im {

// The largest avatar a notification shows.
inline constexpr qint64 kImPushSmallAvatarMaxBytes = 2 * 1024 * 1024;

// Fetches a notification's avatar over http or https, on a client of its own (no bearer header, no
// session check): connect time-out 2 s, receive time-out 4 s, at most 3 redirects. A body larger than
// 2 MiB is abandoned as it arrives. None for any failure, an empty body or another scheme.
QCoro::Task<std::optional<QByteArray>> imPushDownloadSmallAvatar(QString url);

} // namespace velmora::im
