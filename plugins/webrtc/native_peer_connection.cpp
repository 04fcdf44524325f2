/*
 * Runs one libwebrtc peer connection for the Qt thread. The coroutines check their input, post the
 * library call to the signalling thread and await a LibraryResult that an observer or callback
 * settles there; adding tracks and listing transceivers call the library directly. Reports travel
 * the other way: Observer copies them on the signalling thread and posts them to the Qt thread,
 * where the handle methods update the kept state and then call `events`. m_closed guards both
 * ways: once close() has set it, the coroutines throw and queued reports are dropped. Transceivers
 * are wrapped on first sight and kept until close().
 */
#include "plugins/webrtc/native_peer_connection.h"

#include "core/log/log.h"
#include "core/platform/platform_exception.h"
#include "plugins/webrtc/native_media_track.h"
#include "plugins/webrtc/native_rtp.h"
#include "plugins/webrtc/stats_conversion.h"
#include "plugins/webrtc/webrtc_engine.h"

#include <api/jsep.h>
#include <api/make_ref_counted.h>
#include <api/set_local_description_observer_interface.h>
#include <api/set_remote_description_observer_interface.h>

#include <algorithm>
#include <functional>

namespace velmora::plugins {

namespace api = velmora::webrtc;

namespace {

platform::PlatformException failure(const char *operation, const QString &message)
{
    return platform::PlatformException(QString::fromLatin1(operation), message);
}

api::SignalingState fromNative(webrtc::PeerConnectionInterface::SignalingState state)
{
    using Native = webrtc::PeerConnectionInterface::SignalingState;
    // The switch has no default label, so a compiler that warns about unhandled enumerators can
    // point out a state added to the library. A value outside the list gets the answer after the
    // switch: closed here and for the two connection states, complete for gathering.
    switch (state) {
    case Native::kStable: return api::SignalingState::stable;
    case Native::kHaveLocalOffer: return api::SignalingState::haveLocalOffer;
    case Native::kHaveLocalPrAnswer: return api::SignalingState::haveLocalPrAnswer;
    case Native::kHaveRemoteOffer: return api::SignalingState::haveRemoteOffer;
    case Native::kHaveRemotePrAnswer: return api::SignalingState::haveRemotePrAnswer;
    case Native::kClosed: return api::SignalingState::closed;
    }
    return api::SignalingState::closed;
}

api::PeerConnectionState fromNative(webrtc::PeerConnectionInterface::PeerConnectionState state)
{
    using Native = webrtc::PeerConnectionInterface::PeerConnectionState;
    switch (state) {
    case Native::kNew: return api::PeerConnectionState::newState;
    case Native::kConnecting: return api::PeerConnectionState::connecting;
    case Native::kConnected: return api::PeerConnectionState::connected;
    case Native::kDisconnected: return api::PeerConnectionState::disconnected;
    case Native::kFailed: return api::PeerConnectionState::failed;
    case Native::kClosed: return api::PeerConnectionState::closed;
    }
    return api::PeerConnectionState::closed;
}

api::IceConnectionState fromNative(webrtc::PeerConnectionInterface::IceConnectionState state)
{
    using Native = webrtc::PeerConnectionInterface::IceConnectionState;
    switch (state) {
    case Native::kIceConnectionNew: return api::IceConnectionState::newState;
    case Native::kIceConnectionChecking: return api::IceConnectionState::checking;
    case Native::kIceConnectionConnected: return api::IceConnectionState::connected;
    case Native::kIceConnectionCompleted: return api::IceConnectionState::completed;
    case Native::kIceConnectionFailed: return api::IceConnectionState::failed;
    case Native::kIceConnectionDisconnected: return api::IceConnectionState::disconnected;
    // kIceConnectionMax marks the end of the library's enumeration and is no state of its own, so
    // it shares the answer for closed.
    case Native::kIceConnectionClosed:
    case Native::kIceConnectionMax: return api::IceConnectionState::closed;
    }
    return api::IceConnectionState::closed;
}

api::IceGatheringState fromNative(webrtc::PeerConnectionInterface::IceGatheringState state)
{
    using Native = webrtc::PeerConnectionInterface::IceGatheringState;
    switch (state) {
    case Native::kIceGatheringNew: return api::IceGatheringState::newState;
    case Native::kIceGatheringGathering: return api::IceGatheringState::gathering;
    case Native::kIceGatheringComplete: return api::IceGatheringState::complete;
    }
    return api::IceGatheringState::complete;
}

webrtc::SdpType toNative(api::SdpType type)
{
    switch (type) {
    case api::SdpType::offer: return webrtc::SdpType::kOffer;
    case api::SdpType::prAnswer: return webrtc::SdpType::kPrAnswer;
    case api::SdpType::answer: return webrtc::SdpType::kAnswer;
    case api::SdpType::rollback: return webrtc::SdpType::kRollback;
    }
    return webrtc::SdpType::kOffer;
}

api::SdpType fromNative(webrtc::SdpType type)
{
    switch (type) {
    case webrtc::SdpType::kOffer: return api::SdpType::offer;
    case webrtc::SdpType::kPrAnswer: return api::SdpType::prAnswer;
    case webrtc::SdpType::kAnswer: return api::SdpType::answer;
    case webrtc::SdpType::kRollback: return api::SdpType::rollback;
    }
    return api::SdpType::offer;
}

// Turns the library's description into a plain value, its type and its SDP as text, that keeps no
// hold on the library's object and so can go to another thread. Null gives nullopt.
std::optional<api::SessionDescription> copyOf(const webrtc::SessionDescriptionInterface *description)
{
    if (!description)
        return std::nullopt;
    std::string sdp;
    description->ToString(&sdp);
    return api::SessionDescription{.type = fromNative(description->GetType()), .sdp = QString::fromStdString(sdp)};
}

// Settles a LibraryResult with the outcome of CreateOffer or CreateAnswer. It holds the result by
// shared_ptr, so the result is still there to settle when the library answers late.
class CreateObserver : public webrtc::CreateSessionDescriptionObserver
{
public:
    explicit CreateObserver(std::shared_ptr<LibraryResult<api::SessionDescription>> result)
        : m_result(std::move(result))
    {}

    void OnSuccess(webrtc::SessionDescriptionInterface *description) override
    {
        // The library passes ownership with this call. The unique_ptr frees the description on
        // return, after copyOf has taken its text.
        std::unique_ptr<webrtc::SessionDescriptionInterface> owned(description);
        m_result->resolve(*copyOf(owned.get()));
    }
    void OnFailure(webrtc::RTCError error) override
    {
        m_result->reject(QStringLiteral("createDescription"), QString::fromUtf8(error.message()));
    }

private:
    std::shared_ptr<LibraryResult<api::SessionDescription>> m_result;
};

// Implements both observer interfaces so that one class serves local and remote descriptions.
// Whichever callback the library makes ends in settle(), which runs `applied` on success and then
// settles the result.
class SetObserver : public webrtc::SetLocalDescriptionObserverInterface,
                    public webrtc::SetRemoteDescriptionObserverInterface
{
public:
    // `applied` runs on the signalling thread once a description has been set, before the result settles. It is
    // let go of when the operation settles, there: what it holds (the connection) never outlives the operation.
    SetObserver(std::shared_ptr<LibraryResult<Done>> result, QString operation, std::function<void()> applied = {})
        : m_result(std::move(result))
        , m_operation(std::move(operation))
        , m_applied(std::move(applied))
    {}

    void OnSetLocalDescriptionComplete(webrtc::RTCError error) override { settle(error); }
    void OnSetRemoteDescriptionComplete(webrtc::RTCError error) override { settle(error); }

private:
    void settle(const webrtc::RTCError &error)
    {
        // The callback is moved into a variable that lives as long as this if statement, so the
        // connection it captures is let go of before the result settles. On an error it is dropped
        // without being called. On success, whatever it posts to the Qt thread is queued before
        // the result resolves.
        if (const std::function<void()> applied = std::exchange(m_applied, {}); error.ok() && applied)
            applied();
        if (error.ok())
            m_result->resolve(Done{});
        else
            m_result->reject(m_operation, QString::fromUtf8(error.message()));
    }

    std::shared_ptr<LibraryResult<Done>> m_result;
    QString m_operation;
    std::function<void()> m_applied;
};

// Tells whether media is negotiated to come in. current_direction() is the outcome of the last
// negotiation, not the wish set on the transceiver, and is empty before the first one. So
// kSendRecv and kRecvOnly give true, while kSendOnly, kInactive, no direction yet or a stopped
// transceiver give false.
bool receives(const webrtc::RtpTransceiverInterface &transceiver)
{
    const absl::optional<webrtc::RtpTransceiverDirection> direction = transceiver.current_direction();
    return !transceiver.stopped() && direction
        && (*direction == webrtc::RtpTransceiverDirection::kSendRecv
            || *direction == webrtc::RtpTransceiverDirection::kRecvOnly);
}

} // namespace

// What a track event carries, copied on the signalling thread.
struct NativePeerConnection::TrackReport
{
    // A counted reference, unlike the bare address in StreamsReport: the Qt thread may be about to
    // wrap this transceiver for the first time and needs the object itself.
    rtc::scoped_refptr<webrtc::RtpTransceiverInterface> transceiver;
    std::vector<std::string> streamIds;
};

// The streams a receiving transceiver is named in after a remote description, copied on the signalling
// thread. The transceiver goes by the library object's address only: the Qt thread needs no hold on it, as
// only those already told (and so wrapped) are compared.
struct NativePeerConnection::StreamsReport
{
    const void *transceiver;
    std::vector<std::string> streamIds;
};

// Reports of the library on the signalling thread, copied and posted to the Qt thread. It never holds the
// peer connection or the engine, only weak references that the Qt thread resolves.
class NativePeerConnection::Observer : public webrtc::PeerConnectionObserver
{
public:
    Observer(std::weak_ptr<NativePeerConnection> owner, std::weak_ptr<WebRtcEngine> engine)
        : m_owner(std::move(owner))
        , m_engine(std::move(engine))
    {}

    void OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState state) override
    {
        // The state is converted in the capture, on the signalling thread, so the posted handler
        // carries a plain value and no library type. The other state reports below do the same.
        post([state = fromNative(state)](NativePeerConnection &pc) { pc.handleSignalingState(state); });
    }
    void OnConnectionChange(webrtc::PeerConnectionInterface::PeerConnectionState state) override
    {
        post([state = fromNative(state)](NativePeerConnection &pc) { pc.handleConnectionState(state); });
    }
    void OnStandardizedIceConnectionChange(webrtc::PeerConnectionInterface::IceConnectionState state) override
    {
        post([state = fromNative(state)](NativePeerConnection &pc) { pc.handleIceConnectionState(state); });
    }
    void OnIceGatheringChange(webrtc::PeerConnectionInterface::IceGatheringState state) override
    {
        post([state = fromNative(state)](NativePeerConnection &pc) { pc.handleIceGatheringState(state); });
    }
    void OnIceCandidate(const webrtc::IceCandidateInterface *candidate) override
    {
        // The candidate belongs to the library and is good for the length of this call, so its
        // line, mid and m-line index are copied before anything is posted.
        if (!candidate)
            return;
        std::string line;
        candidate->ToString(&line);
        api::IceCandidate copy{.candidate = QString::fromStdString(line),
                               .sdpMid = QString::fromStdString(candidate->sdp_mid()),
                               .sdpMLineIndex = candidate->sdp_mline_index()};
        post([copy](NativePeerConnection &pc) { pc.handleIceCandidate(copy); });
    }
    void OnTrack(rtc::scoped_refptr<webrtc::RtpTransceiverInterface> transceiver) override
    {
        // The stream ids are read here, on the signalling thread, so they are those of the
        // description that raised this event. Read later on the Qt thread, they could already be
        // those of a newer one.
        TrackReport report{.transceiver = transceiver, .streamIds = transceiver->receiver()->stream_ids()};
        // The Qt thread's copy may be the last hold on the transceiver (the connection closed meanwhile, the
        // engine's threads perhaps ended): it is let go of as a wrapper's is.
        postToQt([owner = m_owner, engine = m_engine, report]() mutable {
            if (auto pc = owner.lock(); pc && !pc->m_closed)
                pc->handleTrack(report);
            // This runs whether or not the connection took the report. With the engine alive, it
            // takes over the reference; without it, release() hands over the bare pointer without
            // lowering the count, so the transceiver is not destroyed on this thread.
            if (const auto alive = engine.lock())
                alive->letGo(report.transceiver);
            else
                WebRtcEngine::keepForTheProcess(report.transceiver.release());
        });
    }
    // The library's interface demands this override. A data channel opened by the other side is
    // not taken up, and the reference passed in ends with the call.
    void OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface>) override {}

private:
    // Runs `handler` on the Qt thread with the peer connection, if it still exists and is open at
    // that moment. The check is made on arrival and not when posting, so a report that was queued
    // before close() is dropped after it.
    template<typename Handler>
    void post(Handler handler)
    {
        postToQt([owner = m_owner, handler = std::move(handler)]() mutable {
            if (auto pc = owner.lock(); pc && !pc->m_closed)
                handler(*pc);
        });
    }

    std::weak_ptr<NativePeerConnection> m_owner;
    std::weak_ptr<WebRtcEngine> m_engine;
};

NativePeerConnection::NativePeerConnection(std::shared_ptr<WebRtcEngine> engine, QString id)
    : m_engine(std::move(engine))
    , m_id(std::move(id))
{}

// Makes the wrapper first and the library's connection second, because the library needs the
// observer at creation and the observer needs a weak pointer to the wrapper. The engine hears of
// the connection once both exist. A refused configuration throws and leaves nothing registered.
std::shared_ptr<NativePeerConnection> NativePeerConnection::create(std::shared_ptr<WebRtcEngine> engine,
                                                                   const api::RtcConfiguration &configuration)
{
    webrtc::PeerConnectionInterface::RTCConfiguration native;
    // The rest of this class works on transceivers, and libwebrtc offers AddTransceiver and
    // GetTransceivers under Unified Plan only.
    native.sdp_semantics = webrtc::SdpSemantics::kUnifiedPlan;
    // Decoded frames go to the sinks as they come: the renderers show only the newest, so holding them for
    // their render time would cost a thread per remote video and a wake-up per frame for nothing.
    native.set_prerenderer_smoothing(false);
    for (const api::IceServer &server : configuration.iceServers) {
        webrtc::PeerConnectionInterface::IceServer entry;
        for (const QString &url : server.urls)
            entry.urls.push_back(url.trimmed().toStdString());
        entry.username = server.username.toStdString();
        entry.password = server.credential.toStdString();
        native.servers.push_back(std::move(entry));
    }

    // Checked before an id is drawn or the factory is used, so an engine that has ended gives a
    // plain failure here.
    if (engine->isShutDown())
        throw failure("createPeerConnection", QStringLiteral("the WebRTC engine has ended"));
    const QString id = engine->nextPeerConnectionId();
    std::shared_ptr<NativePeerConnection> pc(new NativePeerConnection(engine, id));
    // weak_from_this() yields a usable pointer only once a shared_ptr owns the object, hence after
    // the line above. The library gets the observer as a raw pointer, so the wrapper has to keep
    // it until the library's connection is gone; close() sees to that order.
    pc->m_observer = std::make_unique<Observer>(pc->weak_from_this(), engine);
    webrtc::PeerConnectionDependencies dependencies(pc->m_observer.get());
    auto created = engine->factory()->CreatePeerConnectionOrError(native, std::move(dependencies));
    // ICE server entries carry credentials and URLs may carry tokens: only their number is logged, and the
    // library's message, which may quote an entry, is not passed on.
    if (!created.ok()) {
        log::write(u"webrtc", u"peerConnectionRefused",
                   {{QStringLiteral("id"), id}, {QStringLiteral("iceServers"), int(configuration.iceServers.size())},
                    {QStringLiteral("error"), QString::fromLatin1(webrtc::ToString(created.error().type()))}});
        // Makes the close() in the destructor return at once as the exception unwinds: there is no
        // library connection to close, and no closing should be logged for one that was never
        // created.
        pc->m_closed = true;
        throw failure("createPeerConnection", QStringLiteral("the library refused the configuration (%1)")
                                                  .arg(QString::fromLatin1(webrtc::ToString(created.error().type()))));
    }
    pc->m_pc = created.MoveValue();
    engine->registerPeerConnection(pc);
    log::write(u"webrtc", u"peerConnectionCreated",
               {{QStringLiteral("id"), id}, {QStringLiteral("iceServers"), int(configuration.iceServers.size())}});
    return pc;
}

// A connection that was closed before costs nothing here, as close() returns early the second
// time.
NativePeerConnection::~NativePeerConnection()
{
    close();
}

// The first step of the requests. It tests m_pc as well as m_closed because m_pc stays null until
// create() has succeeded and is moved away by close(). In the coroutines the exception travels in
// the task and reaches whoever awaits it.
void NativePeerConnection::requireOpen(const char *operation) const
{
    if (m_closed || !m_pc)
        throw failure(operation, QStringLiteral("the peer connection is closed"));
}

QCoro::Task<api::SessionDescription> NativePeerConnection::createOffer(api::OfferOptions options)
{
    auto pending = createDescription(true, options);
    api::SessionDescription description = co_await std::move(pending);
    co_return description;
}

QCoro::Task<api::SessionDescription> NativePeerConnection::createAnswer()
{
    auto pending = createDescription(false, {});
    api::SessionDescription description = co_await std::move(pending);
    co_return description;
}

// Shared by createOffer() and createAnswer(); `offer` picks the library call and the name used in
// failures. The answer comes back through CreateObserver, which settles `result` on the signalling
// thread while this coroutine is suspended.
QCoro::Task<api::SessionDescription> NativePeerConnection::createDescription(bool offer, api::OfferOptions options)
{
    requireOpen(offer ? "createOffer" : "createAnswer");
    auto result = LibraryResult<api::SessionDescription>::make();
    auto observer = rtc::make_ref_counted<CreateObserver>(result);
    // The task holds its own references to the connection and the observer. A close() between
    // posting and running moves m_pc away but cannot leave this task with a null pointer. The
    // library takes its own hold on the observer it is passed.
    m_engine->signalingThread()->PostTask([pc = m_pc, observer = std::move(observer), offer, options] {
        webrtc::PeerConnectionInterface::RTCOfferAnswerOptions nativeOptions;
        // The ICE restart is the one option passed on. createAnswer() hands in default options, so
        // there it keeps its default value.
        nativeOptions.ice_restart = options.iceRestart;
        if (offer)
            pc->CreateOffer(observer.get(), nativeOptions);
        else
            pc->CreateAnswer(observer.get(), nativeOptions);
    });
    auto pending = result->result(offer ? QStringLiteral("createOffer") : QStringLiteral("createAnswer"), kOperationLimit);
    api::SessionDescription description = co_await std::move(pending);
    co_return description;
}

QCoro::Task<void> NativePeerConnection::setLocalDescription(api::SessionDescription description)
{
    auto pending = setDescription(true, std::move(description));
    co_await std::move(pending);
}

QCoro::Task<void> NativePeerConnection::setRemoteDescription(api::SessionDescription description)
{
    auto pending = setDescription(false, std::move(description));
    co_await std::move(pending);
}

// Parses the description before anything is posted, so malformed SDP throws without touching the
// connection's state. What parses is then applied on the signalling thread, and SetObserver
// reports the outcome. For a remote description it also sends the Qt thread a list of the
// receiving transceivers and their streams.
QCoro::Task<void> NativePeerConnection::setDescription(bool local, api::SessionDescription description)
{
    const char *operation = local ? "setLocalDescription" : "setRemoteDescription";
    requireOpen(operation);
    std::unique_ptr<webrtc::SessionDescriptionInterface> native;
    // A rollback carries no SDP, so it skips the check for empty text, and any text that came with
    // it is ignored.
    if (description.type == api::SdpType::rollback) {
        native = webrtc::CreateSessionDescription(webrtc::SdpType::kRollback, std::string());
    } else {
        // Text of nothing but white space counts as empty. It is trimmed for this test alone; the
        // library gets the SDP as it came, line endings included.
        if (description.sdp.trimmed().isEmpty())
            throw failure(operation, QStringLiteral("empty SDP"));
        webrtc::SdpParseError error;
        native = webrtc::CreateSessionDescription(toNative(description.type), description.sdp.toStdString(), &error);
        if (!native)
            throw failure(operation, QStringLiteral("invalid SDP: %1").arg(QString::fromStdString(error.description)));
    }
    // This catches a rollback that could not be made. In the other branch a null description has
    // already thrown, with the parser's reason.
    if (!native)
        throw failure(operation, QStringLiteral("cannot make the description"));

    auto result = LibraryResult<Done>::make();
    std::function<void()> applied;
    // For a local description `applied` stays empty, and SetObserver then skips it: what the other
    // side names as streams arrives with its own descriptions.
    if (!local) {
        // On the signalling thread, after the library's own track events: what every receiving transceiver
        // receives now.
        applied = [pc = m_pc, weak = weak_from_this()] {
            std::vector<StreamsReport> reports;
            for (const rtc::scoped_refptr<webrtc::RtpTransceiverInterface> &transceiver : pc->GetTransceivers()) {
                if (receives(*transceiver))
                    reports.push_back(
                        {.transceiver = transceiver.get(), .streamIds = transceiver->receiver()->stream_ids()});
            }
            // The posted part holds the wrapper weakly, so a pending report does not keep a
            // dropped connection alive. An empty list is posted too and does nothing on arrival.
            postToQt([weak, reports = std::move(reports)] {
                if (const auto self = weak.lock(); self && !self->m_closed)
                    self->handleReceivingTransceivers(reports);
            });
        };
    }
    // The observer is the library's from here on: it is let go of on the signalling thread, never by this
    // coroutine, which may end on the Qt thread after the engine's threads have.
    auto observer = rtc::make_ref_counted<SetObserver>(result, QString::fromLatin1(operation), std::move(applied));
    // The description has a single owner and is moved through the task into the library, which is
    // why the lambda is mutable. The observer is converted to one of its two interfaces by name,
    // so that the matching overload is chosen.
    m_engine->signalingThread()->PostTask([pc = m_pc, observer = std::move(observer), local,
                                           native = std::move(native)]() mutable {
        if (local)
            pc->SetLocalDescription(std::move(native), rtc::scoped_refptr<webrtc::SetLocalDescriptionObserverInterface>(observer));
        else
            pc->SetRemoteDescription(std::move(native), rtc::scoped_refptr<webrtc::SetRemoteDescriptionObserverInterface>(observer));
    });
    auto pending = result->result(QString::fromLatin1(operation), kOperationLimit);
    co_await std::move(pending);
}

// A candidate needs text and at least one way to find its m-line, a mid or an index. Both are
// checked and the text is parsed before posting, so a malformed candidate fails without reaching
// the connection.
QCoro::Task<void> NativePeerConnection::addIceCandidate(api::IceCandidate candidate)
{
    requireOpen("addIceCandidate");
    const QString mid = candidate.sdpMid.value_or(QString()).trimmed();
    // -1 stands for a missing index. With no mid, index 0 passes the check below and -1 fails it.
    const int index = candidate.sdpMLineIndex.value_or(-1);
    if (candidate.candidate.trimmed().isEmpty())
        throw failure("addIceCandidate", QStringLiteral("empty candidate"));
    if (mid.isEmpty() && index < 0)
        throw failure("addIceCandidate", QStringLiteral("the candidate names neither a mid nor an m-line index"));
    webrtc::SdpParseError error;
    std::unique_ptr<webrtc::IceCandidateInterface> native(
        webrtc::CreateIceCandidate(mid.toStdString(), std::max(index, 0), candidate.candidate.trimmed().toStdString(), &error));
    if (!native)
        throw failure("addIceCandidate", QStringLiteral("invalid candidate: %1").arg(QString::fromStdString(error.description)));

    auto result = LibraryResult<Done>::make();
    m_engine->signalingThread()->PostTask([pc = m_pc, result, native = std::move(native)]() mutable {
        // The callback captures the result by shared_ptr, as the library may make the call after
        // this task has returned.
        pc->AddIceCandidate(std::move(native), [result](webrtc::RTCError error) {
            if (error.ok())
                result->resolve(Done{});
            else
                result->reject(QStringLiteral("addIceCandidate"), QString::fromUtf8(error.message()));
        });
    });
    auto pending = result->result(QStringLiteral("addIceCandidate"), kOperationLimit);
    co_await std::move(pending);
}

// Adds the track in the library, then finds the wrapper of the sender it was given, so callers get
// the same sender object that transceivers() and senders() show.
api::RtpSenderPtr NativePeerConnection::addTrack(const api::MediaStreamTrackPtr &track, const QStringList &streamIds)
{
    requireOpen("addTrack");
    // The cast gives null for a null track as well as for one of another implementation, so both
    // end in the same failure.
    auto native = std::dynamic_pointer_cast<NativeMediaTrack>(track);
    if (!native)
        throw failure("addTrack", QStringLiteral("not a track of this engine"));
    std::vector<std::string> ids;
    for (const QString &id : streamIds)
        ids.push_back(id.toStdString());
    auto added = m_pc->AddTrack(native->native(), ids);
    if (!added.ok())
        throw failure("addTrack", QString::fromUtf8(added.error().message()));
    const rtc::scoped_refptr<webrtc::RtpSenderInterface> sender = added.MoveValue();
    // The library may have made a new transceiver or reused one that was free. Listing them wraps
    // a new one on the way, and comparing the senders' addresses finds the right one in both
    // cases.
    for (const auto &transceiver : nativeTransceivers()) {
        if (transceiver->nativeSender()->native() == sender) {
            // A reused transceiver has its wrapper already, and wrap() does not look up the sent
            // track again for it, so the wrapper has to be told of the new track here.
            transceiver->nativeSender()->setTrack(native);
            return transceiver->nativeSender();
        }
    }
    throw failure("addTrack", QStringLiteral("the sender has no transceiver"));
}

// Adds a transceiver that has a direction but no track to send yet. It is wrapped at once, and
// later listings return the same object.
api::RtpTransceiverPtr NativePeerConnection::addTransceiver(api::MediaKind kind, api::TransceiverDirection direction)
{
    requireOpen("addTransceiver");
    webrtc::RtpTransceiverInit init;
    init.direction = toNative(direction);
    auto added = m_pc->AddTransceiver(kind == api::MediaKind::audio ? cricket::MEDIA_TYPE_AUDIO : cricket::MEDIA_TYPE_VIDEO, init);
    if (!added.ok())
        throw failure("addTransceiver", QString::fromUtf8(added.error().message()));
    return wrap(added.MoveValue());
}

// Returns the one wrapper of a library transceiver, making it on first sight. Callers rely on this
// identity: addTrack() sets the track on the wrapper that others may already hold, and
// handleReceivingTransceivers() finds wrappers by the same address.
std::shared_ptr<NativeRtpTransceiver>
NativePeerConnection::wrap(const rtc::scoped_refptr<webrtc::RtpTransceiverInterface> &transceiver) const
{
    // The address is a sound key because the wrapper in the map holds the transceiver. It cannot
    // be freed, and its address cannot be reused, while the entry exists.
    if (auto found = m_transceivers.find(transceiver.get()); found != m_transceivers.end())
        return found->second;
    const rtc::scoped_refptr<webrtc::RtpSenderInterface> sender = transceiver->sender();
    std::shared_ptr<NativeMediaTrack> sent;
    // A sender without a track leaves `sent` null. The lookup passes an empty peer connection id,
    // whereas the received track below carries this connection's id.
    if (const auto track = sender->track())
        sent = m_engine->findTrack(QString::fromStdString(track->id()), QString());
    const rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver = transceiver->receiver();
    const rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> remote = receiver->track();
    // No onStop is given, as there is no local capture to end: stopping a received track merely
    // marks it as ended.
    auto received = std::make_shared<NativeMediaTrack>(remote, m_id, remote->enabled(), m_engine);
    m_engine->registerTrack(received);
    auto wrapped = std::make_shared<NativeRtpTransceiver>(
        transceiver, std::make_shared<NativeRtpSender>(m_engine, m_pc, sender, sent),
        std::make_shared<NativeRtpReceiver>(m_engine, m_pc, receiver, received));
    m_transceivers.emplace(transceiver.get(), wrapped);
    return wrapped;
}

// Lists the transceivers in the library's order and wraps those not seen before. After close() the
// list is empty instead of a failure, and so are the three public lists built on it.
std::vector<std::shared_ptr<NativeRtpTransceiver>> NativePeerConnection::nativeTransceivers() const
{
    std::vector<std::shared_ptr<NativeRtpTransceiver>> result;
    if (m_closed || !m_pc)
        return result;
    for (const auto &transceiver : m_pc->GetTransceivers())
        result.push_back(wrap(transceiver));
    return result;
}

std::vector<api::RtpTransceiverPtr> NativePeerConnection::transceivers() const
{
    // The list is kept in a variable because both iterators below must come from the same vector.
    const auto natives = nativeTransceivers();
    return {natives.begin(), natives.end()};
}

// One sender for each transceiver, in the same order, including those that send no track.
// receivers() follows the same order, so equal positions belong together as long as no transceiver
// is added between the calls.
std::vector<api::RtpSenderPtr> NativePeerConnection::senders() const
{
    std::vector<api::RtpSenderPtr> result;
    for (const auto &transceiver : nativeTransceivers())
        result.push_back(transceiver->sender());
    return result;
}

std::vector<api::RtpReceiverPtr> NativePeerConnection::receivers() const
{
    std::vector<api::RtpReceiverPtr> result;
    for (const auto &transceiver : nativeTransceivers())
        result.push_back(transceiver->receiver());
    return result;
}

QCoro::Task<api::StatsReport> NativePeerConnection::getStats()
{
    requireOpen("getStats");
    auto result = LibraryResult<api::StatsReport>::make();
    // The temporary callback object lives to the end of the statement, and the library takes its
    // own reference during the call.
    m_engine->signalingThread()->PostTask([pc = m_pc, result] { pc->GetStats(statsCallback(result).get()); });
    auto pending = result->result(QStringLiteral("getStats"), kOperationLimit);
    api::StatsReport report = co_await std::move(pending);
    co_return report;
}

// Marks the connection closed at once on the calling thread and leaves the slow part to the
// signalling thread. Later calls return at the first check, so the destructor may follow an
// explicit close().
void NativePeerConnection::close()
{
    if (m_closed)
        return;
    m_closed = true;
    // The states are set by hand, since the library's own reports of the closing arrive when
    // m_closed is already true and are dropped. For the same reason `events` hears nothing of it.
    // The gathering state keeps its last value.
    m_signalingState = api::SignalingState::closed;
    m_connectionState = api::PeerConnectionState::closed;
    m_iceConnectionState = api::IceConnectionState::closed;
    if (!m_pc)
        return;
    // Closing waits for the network thread; the Qt thread does not. The observer outlives the connection.
    // The wrappers of its transceivers go once the closing is done, on the Qt thread (RetiredWrappers).
    std::vector<std::shared_ptr<NativeRtpTransceiver>> wrappers;
    for (auto &[key, wrapper] : std::exchange(m_transceivers, {}))
        wrappers.push_back(std::move(wrapper));
    m_engine->signalingThread()->PostTask([pc = std::move(m_pc), observer = std::move(m_observer),
                                           retired = m_engine->retiredWrappers(), wrappers = std::move(wrappers)]() mutable {
        // The order matters: the library holds the observer as a raw pointer and may still report
        // while closing, so the observer goes after Close() and after the connection has been let
        // go of.
        pc->Close();
        pc = nullptr;
        observer.reset();
        // The wrappers are handed over here and released by a later call on the Qt thread. That
        // call holds the store weakly, so it does nothing if the store has gone by then.
        retired->add(std::move(wrappers));
        postToQt([weak = std::weak_ptr<RetiredWrappers>(retired)] {
            if (const auto retired = weak.lock())
                retired->release();
        });
    });
    log::write(u"webrtc", u"peerConnectionClosed", {{QStringLiteral("id"), m_id}});
}

void NativePeerConnection::handleTrack(const TrackReport &report)
{
    // wrap() comes before the ids are noted in tellTrack(), so a transceiver that has been told
    // also has its entry in m_transceivers.
    tellTrack(report.transceiver.get(), wrap(report.transceiver), report.streamIds);
}

// Brings the remote streams in line with `streamIds` and then raises onTrack. Take a track in
// stream "a" that is now named in "b": the first loop takes it out of "a", the second creates "b"
// if needed and adds the track, and the event lists "b" alone.
void NativePeerConnection::tellTrack(const void *key, const std::shared_ptr<NativeRtpTransceiver> &transceiver,
                                     const std::vector<std::string> &streamIds)
{
    const api::MediaStreamTrackPtr track = transceiver->receiver()->track();
    m_toldStreamIds[key] = streamIds;
    api::TrackEvent event{.track = track, .receiver = transceiver->receiver(), .transceiver = transceiver};
    // The track belongs to the streams the description names for it now, and to no other.
    for (auto &[id, stream] : m_remoteStreams) {
        const bool named = std::find(streamIds.begin(), streamIds.end(), id.toStdString()) != streamIds.end();
        if (!named)
            stream->removeTrack(track);
    }
    for (const std::string &streamId : streamIds) {
        const QString id = QString::fromStdString(streamId);
        // operator[] puts a null entry in the map for an id not seen before, and the next lines
        // fill it. Streams stay in the map even when their last track has left, so an id that
        // comes back gets the same MediaStream.
        api::MediaStreamPtr &stream = m_remoteStreams[id];
        if (!stream)
            stream = std::make_shared<api::MediaStream>(id);
        stream->addTrack(track);
        event.streams.push_back(stream);
    }
    // Called last, so a handler finds the streams and the noted ids already up to date.
    if (events.onTrack)
        events.onTrack(event);
}

// Compares what each transceiver was told with what it is named in now. Told "a" and now "b": the
// track moves and onTrack is raised again. Told "a" and now nothing: it leaves its streams without
// an event. Told "a" and still "a": nothing happens.
void NativePeerConnection::handleReceivingTransceivers(const std::vector<StreamsReport> &reports)
{
    for (const StreamsReport &report : reports) {
        const auto told = m_toldStreamIds.find(report.transceiver);
        // Never told (its own track event comes or came) or told with the same streams: nothing new. A told
        // transceiver has its wrapper, which holds the library's object, so the address names that object.
        if (told == m_toldStreamIds.end() || told->second == report.streamIds)
            continue;
        const auto wrapped = m_transceivers.find(report.transceiver);
        // An onTrack handler may close the connection in the middle of this loop, which empties
        // m_transceivers. The remaining reports then end here.
        if (wrapped == m_transceivers.end())
            continue;
        if (!report.streamIds.empty()) {
            tellTrack(report.transceiver, wrapped->second, report.streamIds);
            continue;
        }
        // Named in no stream any more (its sender left): out of every stream, and told again once one names it.
        told->second.clear();
        const api::MediaStreamTrackPtr track = wrapped->second->receiver()->track();
        for (auto &[id, stream] : m_remoteStreams)
            stream->removeTrack(track);
    }
}

void NativePeerConnection::handleSignalingState(api::SignalingState state)
{
    // The kept state is updated before the callback, so a handler that asks the connection sees
    // the new value. The next three handlers keep to the same order.
    m_signalingState = state;
    if (events.onSignalingStateChange)
        events.onSignalingStateChange(state);
}

void NativePeerConnection::handleConnectionState(api::PeerConnectionState state)
{
    m_connectionState = state;
    if (events.onConnectionStateChange)
        events.onConnectionStateChange(state);
}

void NativePeerConnection::handleIceConnectionState(api::IceConnectionState state)
{
    m_iceConnectionState = state;
    if (events.onIceConnectionStateChange)
        events.onIceConnectionStateChange(state);
}

void NativePeerConnection::handleIceGatheringState(api::IceGatheringState state)
{
    m_iceGatheringState = state;
    if (events.onIceGatheringStateChange)
        events.onIceGatheringStateChange(state);
    // An empty candidate tells the listener that no more will come, like the null candidate in
    // browsers. It follows the state change, so the listener hears of the completed gathering
    // first.
    if (state == api::IceGatheringState::complete && events.onIceCandidate)
        events.onIceCandidate(std::nullopt);
}

// Passes on one gathered candidate as it is found. The candidate is not kept, so one that arrives
// while no listener is set is lost to later listeners.
void NativePeerConnection::handleIceCandidate(const api::IceCandidate &candidate)
{
    if (events.onIceCandidate)
        events.onIceCandidate(candidate);
}

} // namespace velmora::plugins
