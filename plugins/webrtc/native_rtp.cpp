/*
 * Adapts libwebrtc's senders, receivers and transceivers to the plug-in interface, with the
 * conversions between the two sides' enums and optionals. Changes to a sender are packed into a
 * closure that goes to the engine's onSignalingThread and is awaited, while statistics requests
 * are posted to the signaling thread and answered through a LibraryResult with a time limit.
 * Tracks come from a pointer stored in the wrapper; stream ids, parameters, mid and directions are
 * read from the library at each call. On destruction the library references pass through the
 * engine's letGo, which a transceiver reaches through its sender.
 */
#include "plugins/webrtc/native_rtp.h"

#include "core/platform/platform_exception.h"
#include "plugins/webrtc/native_media_track.h"
#include "plugins/webrtc/stats_conversion.h"
#include "plugins/webrtc/webrtc_engine.h"

namespace velmora::plugins {

namespace {

using velmora::webrtc::DegradationPreference;
using velmora::webrtc::TransceiverDirection;

// Overloads the direction conversion of the same name; the argument type picks between them. An
// unset preference stays unset, so a caller can tell "not chosen" from balanced.
std::optional<DegradationPreference> fromNative(absl::optional<::webrtc::DegradationPreference> preference)
{
    if (!preference)
        return std::nullopt;
    switch (*preference) {
    case ::webrtc::DegradationPreference::DISABLED: return DegradationPreference::disabled;
    case ::webrtc::DegradationPreference::MAINTAIN_FRAMERATE: return DegradationPreference::maintainFramerate;
    case ::webrtc::DegradationPreference::MAINTAIN_RESOLUTION: return DegradationPreference::maintainResolution;
    case ::webrtc::DegradationPreference::BALANCED: return DegradationPreference::balanced;
    }
    // Reached only for a value outside the four cases, which is then reported as unset.
    return std::nullopt;
}

::webrtc::DegradationPreference toNative(DegradationPreference preference)
{
    switch (preference) {
    case DegradationPreference::disabled: return ::webrtc::DegradationPreference::DISABLED;
    case DegradationPreference::maintainFramerate: return ::webrtc::DegradationPreference::MAINTAIN_FRAMERATE;
    case DegradationPreference::maintainResolution: return ::webrtc::DegradationPreference::MAINTAIN_RESOLUTION;
    case DegradationPreference::balanced: return ::webrtc::DegradationPreference::BALANCED;
    }
    // The library needs some value here, so one outside the enum falls back to balanced.
    return ::webrtc::DegradationPreference::BALANCED;
}

// Tests whether a value is present, not what it is: a bitrate of 0 stays a set 0, and only an
// empty optional becomes nullopt.
template<typename T>
std::optional<T> fromAbsl(const absl::optional<T> &value)
{
    return value ? std::optional<T>(*value) : std::nullopt;
}

template<typename T>
absl::optional<T> toAbsl(const std::optional<T> &value)
{
    return value ? absl::optional<T>(*value) : absl::nullopt;
}

} // namespace

// Exported through the header, unlike the helpers above. A value outside the five cases reads as
// inactive, so it never claims that media flows.
TransceiverDirection fromNative(::webrtc::RtpTransceiverDirection direction)
{
    switch (direction) {
    case ::webrtc::RtpTransceiverDirection::kSendRecv: return TransceiverDirection::sendRecv;
    case ::webrtc::RtpTransceiverDirection::kSendOnly: return TransceiverDirection::sendOnly;
    case ::webrtc::RtpTransceiverDirection::kRecvOnly: return TransceiverDirection::recvOnly;
    case ::webrtc::RtpTransceiverDirection::kInactive: return TransceiverDirection::inactive;
    case ::webrtc::RtpTransceiverDirection::kStopped: return TransceiverDirection::stopped;
    }
    return TransceiverDirection::inactive;
}

::webrtc::RtpTransceiverDirection toNative(TransceiverDirection direction)
{
    switch (direction) {
    case TransceiverDirection::sendRecv: return ::webrtc::RtpTransceiverDirection::kSendRecv;
    case TransceiverDirection::sendOnly: return ::webrtc::RtpTransceiverDirection::kSendOnly;
    case TransceiverDirection::recvOnly: return ::webrtc::RtpTransceiverDirection::kRecvOnly;
    case TransceiverDirection::inactive: return ::webrtc::RtpTransceiverDirection::kInactive;
    case TransceiverDirection::stopped: return ::webrtc::RtpTransceiverDirection::kStopped;
    }
    return ::webrtc::RtpTransceiverDirection::kInactive;
}

// The media type is read from m_sender, not from the parameter, which has been moved from by then.
// This relies on m_sender being declared before m_mediaType.
NativeRtpSender::NativeRtpSender(std::shared_ptr<WebRtcEngine> engine,
                                 rtc::scoped_refptr<::webrtc::PeerConnectionInterface> pc,
                                 rtc::scoped_refptr<::webrtc::RtpSenderInterface> sender,
                                 std::shared_ptr<NativeMediaTrack> track)
    : m_engine(std::move(engine))
    , m_pc(std::move(pc))
    , m_sender(std::move(sender))
    , m_mediaType(m_sender->media_type())
    , m_track(std::move(track))
{}

// Runs while m_engine still holds its reference, since members are destroyed after the body. The
// sender is handed over before the peer connection it belongs to.
NativeRtpSender::~NativeRtpSender()
{
    m_engine->letGo(m_sender);
    m_engine->letGo(m_pc);
}

velmora::webrtc::MediaStreamTrackPtr NativeRtpSender::track() const
{
    return m_track;
}

QStringList NativeRtpSender::streamIds() const
{
    QStringList ids;
    for (const std::string &id : m_sender->stream_ids())
        ids.append(QString::fromStdString(id));
    return ids;
}

// Checks the track on the caller's side first, so a foreign track or one of the wrong kind throws
// before any work is queued. A null track is allowed and takes the current one off the sender.
QCoro::Task<void> NativeRtpSender::replaceTrack(velmora::webrtc::MediaStreamTrackPtr track)
{
    auto native = std::dynamic_pointer_cast<NativeMediaTrack>(track);
    // The cast gives null both for no track and for a track of another implementation; only the
    // second is an error.
    if (track && !native)
        throw platform::PlatformException(QStringLiteral("replaceTrack"), QStringLiteral("not a track of this engine"));
    // Every media type other than audio counts as video, the same rule the transceiver uses for
    // its kind.
    const auto wanted = m_mediaType == cricket::MEDIA_TYPE_AUDIO ? velmora::webrtc::MediaKind::audio
                                                                 : velmora::webrtc::MediaKind::video;
    if (native && native->kind() != wanted)
        throw platform::PlatformException(QStringLiteral("replaceTrack"), QStringLiteral("the track's kind differs from the sender's"));
    rtc::scoped_refptr<::webrtc::MediaStreamTrackInterface> nativeTrack = native ? native->native() : nullptr;
    // The closure holds its own references to the sender and the track, so the library objects
    // stay alive until the work has run, whatever happens to the wrapper.
    std::function<Done()> work = [sender = m_sender, nativeTrack] {
        if (!sender->SetTrack(nativeTrack.get()))
            throw platform::PlatformException(QStringLiteral("replaceTrack"), QStringLiteral("the library refused the track"));
        return Done{};
    };
    auto pending = m_engine->onSignalingThread<Done>(QStringLiteral("replaceTrack"), std::move(work));
    co_await std::move(pending);
    // Stored only after the library took the track: when the await throws, track() still answers
    // with the old one.
    m_track = native;
}

velmora::webrtc::RtpParameters NativeRtpSender::parameters() const
{
    const ::webrtc::RtpParameters native = m_sender->GetParameters();
    velmora::webrtc::RtpParameters result;
    for (const ::webrtc::RtpEncodingParameters &encoding : native.encodings) {
        // The library marks a missing rid with an empty string, the interface with nullopt.
        result.encodings.push_back({.rid = encoding.rid.empty() ? std::nullopt
                                                                : std::optional<QString>(QString::fromStdString(encoding.rid)),
                                    .active = encoding.active,
                                    .maxBitrate = fromAbsl(encoding.max_bitrate_bps),
                                    .maxFramerate = fromAbsl(encoding.max_framerate),
                                    .scaleResolutionDownBy = fromAbsl(encoding.scale_resolution_down_by)});
    }
    result.degradationPreference = fromNative(native.degradation_preference);
    return result;
}

// Applies the wanted values on top of parameters read afresh in the same closure. The library
// accepts only parameters that come from its latest GetParameters, and fields the interface does
// not carry keep their current values this way.
QCoro::Task<void> NativeRtpSender::setParameters(velmora::webrtc::RtpParameters parameters)
{
    std::function<Done()> work = [sender = m_sender, parameters] {
        ::webrtc::RtpParameters native = sender->GetParameters();
        // Encodings are paired by position, so the counts must agree. If the caller read three and
        // the sender now has one, this throws before anything is changed.
        if (native.encodings.size() != parameters.encodings.size())
            throw platform::PlatformException(QStringLiteral("setParameters"),
                                              QStringLiteral("the encodings changed since they were read"));
        for (std::size_t i = 0; i < parameters.encodings.size(); ++i) {
            const auto &wanted = parameters.encodings[i];
            auto &encoding = native.encodings[i];
            encoding.active = wanted.active;
            // An empty optional clears the earlier limit rather than keeping it. The rid is not
            // written back, so a changed rid in the argument has no effect.
            encoding.max_bitrate_bps = toAbsl(wanted.maxBitrate);
            encoding.max_framerate = toAbsl(wanted.maxFramerate);
            encoding.scale_resolution_down_by = toAbsl(wanted.scaleResolutionDownBy);
        }
        // Reset first, so that leaving the preference out removes one set earlier.
        native.degradation_preference = absl::nullopt;
        if (parameters.degradationPreference)
            native.degradation_preference = toNative(*parameters.degradationPreference);
        const ::webrtc::RTCError error = sender->SetParameters(native);
        if (!error.ok())
            throw platform::PlatformException(QStringLiteral("setParameters"), QString::fromUtf8(error.message()));
        return Done{};
    };
    auto pending = m_engine->onSignalingThread<Done>(QStringLiteral("setParameters"), std::move(work));
    co_await std::move(pending);
}

// Asks the peer connection for the statistics that concern this sender. The answer settles the
// shared result, which is awaited for at most kOperationLimit, 10 seconds, before a "timeout"
// exception.
QCoro::Task<velmora::webrtc::StatsReport> NativeRtpSender::getStats()
{
    auto result = LibraryResult<velmora::webrtc::StatsReport>::make();
    // The task keeps the result alive as well, so an answer that comes after the time limit still
    // has somewhere to go and is dropped there.
    m_engine->signalingThread()->PostTask([pc = m_pc, sender = m_sender, result] { pc->GetStats(sender, statsCallback(result)); });
    auto pending = result->result(QStringLiteral("getStats"), kOperationLimit);
    velmora::webrtc::StatsReport report = co_await std::move(pending);
    co_return report;
}

NativeRtpReceiver::NativeRtpReceiver(std::shared_ptr<WebRtcEngine> engine,
                                     rtc::scoped_refptr<::webrtc::PeerConnectionInterface> pc,
                                     rtc::scoped_refptr<::webrtc::RtpReceiverInterface> receiver,
                                     std::shared_ptr<NativeMediaTrack> track)
    : m_engine(std::move(engine))
    , m_pc(std::move(pc))
    , m_receiver(std::move(receiver))
    , m_track(std::move(track))
{}

// The same order as for the sender: the receiver is handed over first, then its peer connection.
NativeRtpReceiver::~NativeRtpReceiver()
{
    m_engine->letGo(m_receiver);
    m_engine->letGo(m_pc);
}

velmora::webrtc::MediaStreamTrackPtr NativeRtpReceiver::track() const
{
    return m_track;
}

// Works like the sender's getStats, but the receiver argument selects the library's overload for
// incoming media.
QCoro::Task<velmora::webrtc::StatsReport> NativeRtpReceiver::getStats()
{
    auto result = LibraryResult<velmora::webrtc::StatsReport>::make();
    m_engine->signalingThread()->PostTask(
        [pc = m_pc, receiver = m_receiver, result] { pc->GetStats(receiver, statsCallback(result)); });
    auto pending = result->result(QStringLiteral("getStats"), kOperationLimit);
    velmora::webrtc::StatsReport report = co_await std::move(pending);
    co_return report;
}

// The kind is fixed here from m_transceiver, which must be declared before m_kind because the
// parameter is already moved from.
NativeRtpTransceiver::NativeRtpTransceiver(rtc::scoped_refptr<::webrtc::RtpTransceiverInterface> transceiver,
                                           std::shared_ptr<NativeRtpSender> sender,
                                           std::shared_ptr<NativeRtpReceiver> receiver)
    : m_transceiver(std::move(transceiver))
    , m_kind(m_transceiver->media_type() == cricket::MEDIA_TYPE_AUDIO ? velmora::webrtc::MediaKind::audio
                                                                      : velmora::webrtc::MediaKind::video)
    , m_sender(std::move(sender))
    , m_receiver(std::move(receiver))
{}

// The transceiver has no engine pointer of its own and borrows the sender's. That sender is still
// alive here, as members are destroyed after the body.
NativeRtpTransceiver::~NativeRtpTransceiver()
{
    if (m_sender)
        m_sender->engine()->letGo(m_transceiver);
}

// Empty until negotiation has given the transceiver its media section.
std::optional<QString> NativeRtpTransceiver::mid() const
{
    const absl::optional<std::string> mid = m_transceiver->mid();
    return mid ? std::optional<QString>(QString::fromStdString(*mid)) : std::nullopt;
}

// The direction asked for locally, which may differ from the negotiated one until the next offer
// and answer.
TransceiverDirection NativeRtpTransceiver::direction() const
{
    return fromNative(m_transceiver->direction());
}

// The direction the last negotiation settled on, or nullopt when none has. A transceiver set to
// sendRecv against a peer that only receives reads sendOnly here.
std::optional<TransceiverDirection> NativeRtpTransceiver::currentDirection() const
{
    const auto current = m_transceiver->current_direction();
    return current ? std::optional(fromNative(*current)) : std::nullopt;
}

} // namespace velmora::plugins
