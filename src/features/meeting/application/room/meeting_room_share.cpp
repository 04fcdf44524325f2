// Presenting the own screen: the presenter role on the service and the peer's screen capture, kept in
// step.

#include "features/meeting/application/room/meeting_room_controller.h"

#include "features/meeting/application/room/meeting_room_peer.h"
#include "features/meeting/data/meeting_repository.h"

#include "core/log/log.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

QString textOf(const std::exception &failure)
{
    const QString text = QString::fromUtf8(failure.what());
    return text.isEmpty() ? u"unknown error"_s : text;
}

} // namespace

QCoro::Task<std::optional<QString>> MeetingRoomController::startScreenShare(webrtc::DesktopCaptureSource source)
{
    const auto keep = shared_from_this();
    const qint64 roomId = m_args.roomId;
    const std::shared_ptr<MeetingRoomPeer> peer = _sfuPeer;
    const auto onChanged = [guard = QPointer<MeetingRoomController>(this)] {
        if (guard)
            guard->_onSfuTracksChanged();
    };
    bool captureStarted = false;
    std::optional<QString> failureText;
    try {
        co_await repository().startScreenShare(roomId);
        if (peer) {
            captureStarted = true; // a capture that fails half-way may hold the screen all the same
            co_await peer->startDisplayCapture(onChanged, source);
        }
        setSharingScreen(true);
        onChanged();
        co_return std::nullopt;
    } catch (const std::exception &failure) {
        failureText = textOf(failure);
    }
    log::write(u"meeting_in_call", u"screenShareStartFailed", {{u"reason"_s, *failureText}});
    try {
        co_await repository().stopScreenShare(roomId);
    } catch (const std::exception &) {
        // The role may never have been granted; either way there is nothing more to do.
    }
    if (captureStarted) {
        try {
            co_await peer->stopDisplayCapture(_camOn, onChanged, callModeEffective() == MeetingCallMode::video);
        } catch (const std::exception &failure) {
            log::write(u"meeting_in_call", u"screenShareReleaseFailed", {{u"reason"_s, textOf(failure)}});
        }
    }
    co_return failureText;
}

QCoro::Task<std::optional<QString>> MeetingRoomController::stopScreenShare()
{
    const auto keep = shared_from_this();
    const std::shared_ptr<MeetingRoomPeer> peer = _sfuPeer;
    const auto onChanged = [guard = QPointer<MeetingRoomController>(this)] {
        if (guard)
            guard->_onSfuTracksChanged();
    };
    std::optional<QString> failureText;
    try {
        co_await repository().stopScreenShare(m_args.roomId);
    } catch (const std::exception &failure) {
        failureText = textOf(failure);
    }
    if (peer) {
        try {
            co_await peer->stopDisplayCapture(_camOn, onChanged, callModeEffective() == MeetingCallMode::video);
        } catch (const std::exception &failure) {
            if (!failureText)
                failureText = textOf(failure);
        }
    }
    setSharingScreen(false);
    onChanged();
    co_return failureText;
}

} // namespace velmora::meeting
