/*
 * Asks the plug-in to switch a track by its id and turns each failure into a log line. The id is
 * read first, since a track without one cannot be addressed; the peer connection's id follows, and
 * both are copied before the wait.
 */
#include "core/webrtc/set_media_stream_track_enabled_safe.h"

#include "core/log/log.h"
#include "core/platform/platform_exception.h"
#include "core/webrtc/webrtc_plugin.h"
#include "core/webrtc/media_track_handle.h"

namespace velmora::webrtc {

namespace {

// Folds a throwing id() into the same empty result as a missing or blank id, so the caller has one
// case to test.
QString readTrackId(const MediaTrackHandle &track) noexcept
{
    try {
        return track.id().trimmed();
    } catch (...) {
        return {}; // disposed
    }
}

void logError(const QString &id, const QString &text)
{
    QString line = QStringLiteral("setTrackEnabled error id=");
    line.append(id).append(u' ').append(text);
    log::writeRaw(u"webrtc", line);
}

} // namespace

QCoro::Task<void> setMediaStreamTrackEnabledSafe(platform::WebRtcPlugin *plugin, const MediaTrackHandle &track,
                                                 bool enabled)
{
    const QString id = readTrackId(track);
    if (id.isEmpty()) {
        // The id is empty here, so the line reads "skipped id= reason=empty_or_disposed".
        log::writeRaw(u"webrtc", QStringLiteral("setTrackEnabled skipped id=%1 reason=empty_or_disposed").arg(id));
        co_return;
    }

    try {
        // Thrown inside the try so that a null plug-in is logged by the std::exception handler
        // below.
        if (!plugin)
            throw std::runtime_error("WebRTC plug-in not available");
        const QString peerConnectionId = track.peerConnectionId();
        co_await plugin->mediaStreamTrackSetEnable(id, enabled, peerConnectionId);
    } catch (const platform::PlatformException &e) {
        QString line = QStringLiteral("setTrackEnabled skipped id=");
        line.append(id).append(u" code=").append(e.code()).append(u" msg=").append(e.message());
        log::writeRaw(u"webrtc", line);
    } catch (const std::exception &e) {
        logError(id, QString::fromUtf8(e.what()));
    } catch (...) {
        logError(id, QStringLiteral("unknown error"));
    }
}

} // namespace velmora::webrtc
