/*
 * Builds the layers of one call, wires their controls to the call engine and the screen state, and
 * draws from both. A call control acts on the engine or the screen state, their changed signals
 * run paintFromEngine, and that reads the state afresh, hands it to the layers and ends in
 * placeLayers. The engine is started once, deferred from the first show event. Leaving goes
 * through the engine's leaveRequested signal, and release detaches the page from the engine once,
 * on closing or on destruction, whichever comes first.
 */
#include "features/im/call_screen/im_rtc_call_page.h"

#include "features/im/call_screen/im_rtc_call_bottom_block.h"
#include "features/im/call_screen/im_rtc_call_floating_chat.h"
#include "features/im/call_screen/im_rtc_call_group_layer.h"
#include "features/im/call_screen/im_rtc_call_overlays.h"
#include "features/im/call_screen/im_rtc_call_palette.h"
#include "features/im/call_screen/im_rtc_call_screen_rules.h"
#include "features/im/call_screen/im_rtc_call_screen_state.h"
#include "features/im/call_screen/im_rtc_call_top_bar.h"
#include "features/im/call_screen/im_voice_call_peer_panel.h"

#include "features/auth/application/auth_profile.h"
#include "features/im/application/call_engine/im_rtc_call_engine.h"
#include "features/im/screens/im_group_call_member_picker.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/app_router.h"
#include "core/navigation/navigator.h"
#include "core/navigation/navigator_view.h"
#include "core/navigation/page.h"
#include "core/webrtc/video_renderer.h"
#include "screen_kit/deferral.h"
#include "screen_kit/main_nav_reserve_strip.h"
#include "screen_kit/notices.h"
#include "screen_kit/push_location.h"
#include "screen_kit/tile.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPointer>

namespace velmora::im {

namespace {

constexpr int kPipTop = 52;
constexpr int kPipRight = 14;

// The renderer lets the pointer through to its parent, so a tap on a picture held by the
// picture-in-picture box reaches the box.
webrtc::VideoRenderer *makeCallRenderer(const QString &objectName, QWidget *parent)
{
    auto *renderer = new webrtc::VideoRenderer(parent);
    renderer->setObjectName(objectName);
    renderer->setAttribute(Qt::WA_TransparentForMouseEvents);
    return renderer;
}

} // namespace

// The engine has to exist before the screen state, which shares it; the member order in the class
// gives that order.
ImRtcCallPage::ImRtcCallPage(state::ProviderContainer &container, ImRtcCallRouteArgs args, QWidget *parent)
    : Page(container, parent)
    , m_container(container)
    , m_engine(ImRtcCallEngine::create(container, std::move(args)))
    , m_screen(new ImRtcCallScreenState(container, m_engine, this))
{
    // The arguments were moved into the engine above, so the route is read back from there and not
    // from the emptied parameter.
    const ImRtcCallRouteArgs &route = m_engine->routeArgs();
    const bool video = route.isVideo;
    const bool group = route.isGroup;

    // 2. The media layer, which never takes the pointer.
    m_media = new QWidget(this);
    m_media->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_remoteVideo = makeCallRenderer(QStringLiteral("imRtcCallRemoteVideo"), m_media);
    m_localVideo = makeCallRenderer(QStringLiteral("imRtcCallLocalVideo"), m_media);
    m_localVideo->setMirrored(true);
    if (!video) {
        // The remote audio plays without a picture: the renderer stays out of sight.
        m_remoteVideo->hide();
        m_localVideo->hide();
        m_voicePanel = new VoiceCallPeerPanel(m_media);
        m_voicePanel->setObjectName(QStringLiteral("imRtcCallVoicePanel"));
    } else if (group) {
        // The group layer draws the remote streams as tiles, so the single remote renderer stays
        // hidden; the local one goes into the box on the first paint.
        m_remoteVideo->hide();
        m_groupLayer = new RtcCallGroupLayer(m_media);
        m_groupLayer->setObjectName(QStringLiteral("imRtcCallGroupLayer"));
    }

    // 4. The picture-in-picture box; 6. the calling block.
    if (video) {
        m_pipBox = new RtcCallPipBox([this] {
            _onImmersiveUserInteraction();
            m_screen->toggleVideoPipLayout();
        }, this);
        m_pipBox->setSwappable(!group);
        m_callingBlock = new RtcCallCallingBlock(this);
    }

    // 7. The in-call chat, above the bottom block's controls and the navigation bar.
    m_chat = new ImRtcCallFloatingChat(container, route.conversationId,
                                       kit::MainNavReserveStrip::barHeight(this) + 148,
                                       [this] { _onImmersiveUserInteraction(); }, this);
    m_chat->setObjectName(QStringLiteral("imRtcCallChat"));

    // 3. The top bar.
    m_topBar = new RtcCallTopBar(
        [this] {
            _onImmersiveUserInteraction();
            hangUpFromControl();
        },
        [this] {
            _onImmersiveUserInteraction();
            async::fireAndForget(_onInviteMoreGroupMembers(), "im_rtc_invite");
        },
        this);

    // 8. The bottom block.
    RtcCallBottomBlock::Actions actions;
    actions.pointerDown = [this] {
        if (!m_engine->errorText())
            _onImmersiveUserInteraction();
    };
    actions.hangUp = [this] {
        _onImmersiveUserInteraction();
        hangUpFromControl();
    };
    actions.toggleMic = [this] {
        _onImmersiveUserInteraction();
        async::fireAndForget(m_screen->applyLocalMicToggle(), "im_rtc_mic");
    };
    actions.toggleCamera = [this] {
        _onImmersiveUserInteraction();
        async::fireAndForget(m_screen->applyLocalCameraToggle(), "im_rtc_camera");
    };
    actions.switchCamera = [this] { _onImmersiveUserInteraction(); };
    actions.navigate = [this](int index) {
        _onImmersiveUserInteraction();
        _onMainNavWhileInCall(index);
    };
    m_bottom = new RtcCallBottomBlock(video && !group, std::move(actions), this);

    m_errorView = new RtcCallErrorView([this] { hangUpFromControl(); }, this);
    m_errorView->setObjectName(QStringLiteral("imRtcCallError"));
    m_errorView->hide();

    // Both sources run the same full repaint, so it does not matter which of them changed or in
    // what order.
    connect(m_engine.get(), &ImRtcCallEngine::changed, this, &ImRtcCallPage::paintFromEngine);
    connect(m_screen, &ImRtcCallScreenState::changed, this, &ImRtcCallPage::paintFromEngine);
    connect(m_engine.get(), &ImRtcCallEngine::leaveRequested, this, [this] {
        // The failure's text stays on screen for a frame before the route goes.
        kit::defer(this, [this] { leaveRoute(); });
    });
    connect(this, &Page::closed, this, &ImRtcCallPage::release);
    // Paints once by hand, because no signal has come yet and the layers would otherwise show no
    // state.
    paintFromEngine();
}

ImRtcCallPage::~ImRtcCallPage()
{
    // Covers a page that is destroyed without having been closed. The child widgets still exist
    // here, since Qt deletes them only after this body, so release can still reach the renderers.
    release();
}

void ImRtcCallPage::showEvent(QShowEvent *event)
{
    Page::showEvent(event);
    // A page can be shown many times, for example after the window was hidden; without the flag
    // each time would start the call again.
    if (m_started)
        return;
    m_started = true;
    // After the first frame: the call starts on a page that is already shown.
    kit::defer(this, [this] { m_engine->start(); });
}

// Once the engine allows the pop, false leaves the back action to the normal course. Until then
// true holds the page, also when the call has already ended, but only a running call is hung up.
bool ImRtcCallPage::takeBackAction()
{
    if (m_engine->routePopAllowed())
        return false;
    if (!m_engine->ended())
        m_engine->hangUp();
    return true;
}

void ImRtcCallPage::_onImmersiveUserInteraction()
{
    if (m_engine->errorText() || m_engine->ended())
        return;
    _postSyncImmersiveSystemUi();
}

void ImRtcCallPage::_postSyncImmersiveSystemUi()
{
    // The desktop has no system bars to hide: the sync after the frame has nothing to apply.
}

// Only hangs up; the page itself goes later, when the engine emits leaveRequested and leaveRoute
// runs.
void ImRtcCallPage::hangUpFromControl()
{
    if (!m_engine->ended())
        m_engine->hangUp();
}

void ImRtcCallPage::_onMainNavWhileInCall(int index)
{
    if (m_engine->ended() || !isOpen())
        return;
    navigation::AppRouter *router = navigation::NavigatorView::routerOf(this);
    if (!router)
        return;
    const QString target = imRtcMainNavLocation(index);
    const QString current = router->currentPath();
    // Nothing is pushed for the place already shown: index 2 while the path is "/im" ends here,
    // and an empty path counts as "/", so index 0 ends here too.
    if (current == target || (target == u"/" && current.isEmpty()))
        return;
    // The call page stays beneath the pushed place, and the call goes on.
    kit::pushLocation(this, target);
}

// Runs in three stages: it finds the user's own id, lets the user pick members, and has the screen
// state send the invitations. The page may be destroyed at either wait, so after each one the
// guard is tested before a member is touched.
QCoro::Task<> ImRtcCallPage::_onInviteMoreGroupMembers()
{
    if (!m_screen->canInviteMore())
        co_return;
    // Zero stands for a profile that is not loaded or is empty; without an own id no invitation is
    // sent.
    qint64 myUserId = 0;
    const auto profile = m_container.read(auth::authProfileProvider);
    if (profile.hasValue() && profile.value()->has_value())
        myUserId = profile.value()->value().id;
    const auto self = navigation::ownerGuard(this);
    if (myUserId <= 0 || !self)
        co_return;
    ImRtcCallScreenState *screen = m_screen;
    // Set before the first wait: canInviteMore is false from here on, so a second tap cannot open
    // a second picker.
    screen->setInviteInProgress(true);
    try {
        // Kept in a local so that both iterators below surely belong to the same list.
        const QList<qint64> invited = screen->alreadyInvitedIds();
        auto picking = showImGroupCallMemberPickerSheet(this, m_container, m_engine->routeArgs().conversationId, myUserId,
                                                        QStringLiteral("继续邀请成员"),
                                                        QSet<qint64>(invited.begin(), invited.end()));
        const std::optional<QList<qint64>> chosen = co_await picking;
        // No choice and an empty choice both send nothing and fall through to the reset below.
        if (self && chosen && !chosen->isEmpty()) {
            auto inviting = screen->inviteMembers(*chosen, myUserId);
            co_await inviting;
        }
    } catch (const std::exception &) {
        if (self)
            kit::showPlainNotice(this, QStringLiteral("邀请发送失败"));
    }
    // Reached after success, an empty choice and a caught failure alike, so the invite button does
    // not stay busy.
    if (self)
        screen->setInviteInProgress(false);
}

// Repeats the whole drawing from the current state and keeps no steps between calls, so it may run
// any number of times. Setters whose repetition matters, such as the streams, are guarded by a
// comparison.
void ImRtcCallPage::paintFromEngine()
{
    // The screen state stays connected after release, so a late change could still arrive here and
    // give the cleared renderers their streams back.
    if (m_released)
        return;
    const ImRtcCallEngine &engine = *m_engine;
    const ImRtcCallRouteArgs &route = engine.routeArgs();
    const bool failed = engine.errorText().has_value();
    const bool calling = m_screen->calling();

    // The error screen replaces everything but the navigation bar.
    m_errorView->setVisible(failed);
    if (failed)
        m_errorView->setError(*engine.errorText(), engine.ended());
    for (QWidget *layer : {m_media, static_cast<QWidget *>(m_topBar), static_cast<QWidget *>(m_chat)})
        layer->setVisible(!failed);
    m_bottom->setControlsShown(!failed);

    // The top bar.
    RtcCallTopBar::Model top;
    top.title = imRtcCallTitle(route.title);
    const std::optional<qint64> elapsed = engine.shownDurationSeconds();
    // Without a running clock, and again after the end, the line names only the kind and direction
    // of the call. With a clock at 65 seconds it shows "01:05", with "通话中" and the green dot if
    // remote media has started, else "正在呼叫" and the amber one.
    if (!elapsed || engine.ended()) {
        top.statusText = imRtcCallIdleStatus(route.isGroup, route.isVideo, route.isCaller);
    } else {
        const bool answered = engine.remoteMediaStarted();
        top.dot = answered ? kRtcCallConnectedGreen : kRtcCallCallingAmber;
        top.statusText = answered ? QStringLiteral("通话中") : QStringLiteral("正在呼叫");
        top.duration = imFormatRtcCallDuration(*elapsed);
    }
    top.closeEnabled = !engine.ended();
    top.inviteShown = route.isGroup && route.isCaller && !engine.ended();
    top.inviteInProgress = m_screen->inviteInProgress();
    m_topBar->setModel(top);

    // The pictures.
    if (m_remoteVideo->stream() != engine.remoteRendererStream() || m_remoteBinding != engine.remoteRendererBinding()) {
        m_remoteBinding = engine.remoteRendererBinding();
        m_remoteVideo->setStream(engine.remoteRendererStream());
    }
    if (m_localVideo->stream() != engine.localStream())
        m_localVideo->setStream(engine.localStream());
    if (m_voicePanel) {
        m_voicePanel->setInputs({.name = top.title,
                                 .avatarUrl = route.avatarUrl,
                                 .calling = calling,
                                 .connected = m_screen->connected(),
                                 .oneToOne = !route.isGroup});
    }
    if (m_groupLayer) {
        std::vector<RtcCallGroupLayer::Tile> tiles;
        for (const ImRtcCallEngine::GroupTile &tile : engine.groupTiles())
            tiles.push_back({tile.streamId, tile.stream});
        m_groupLayer->setState(calling, engine.remoteDescriptionSet(), engine.remoteMediaStarted(), tiles,
                               engine.remoteRendererBinding());
    }
    // Decides which renderer fills the page and which sits in the box. A group call has no main
    // renderer, so the box keeps the local picture; in a one-to-one call localVideoIsMain swaps
    // the two roles.
    if (m_pipBox) {
        webrtc::VideoRenderer *pip = m_localVideo;
        webrtc::VideoRenderer *main = nullptr;
        if (!route.isGroup) {
            const bool localMain = engine.localVideoIsMain();
            main = localMain ? m_localVideo : m_remoteVideo;
            pip = localMain ? m_remoteVideo : m_localVideo;
            main->setObjectFit(webrtc::VideoRenderer::ObjectFit::cover);
            // Clears the rounding the renderer was given if it was in the box before the swap.
            main->setCornerRadius(0);
            // Moved only when it is not already in the media layer, so an ordinary repaint does
            // not reparent it. Qt hides a widget on setParent, hence the show, and the lower puts
            // it behind the layer's other children.
            if (main->parentWidget() != m_media) {
                main->setParent(m_media);
                main->show();
                main->lower();
            }
        }
        // In the box the remote picture is fitted whole, while the local one fills the box and may
        // be cropped.
        pip->setObjectFit(pip == m_remoteVideo ? webrtc::VideoRenderer::ObjectFit::contain
                                               : webrtc::VideoRenderer::ObjectFit::cover);
        pip->setCornerRadius(9);
        m_pipBox->holdRenderer(pip);
        m_pipBox->setVisible(!failed);
        m_callingBlock->setVisible(!failed && calling);
    }
    m_bottom->setState(m_screen->micMuted(), m_screen->cameraOff(), engine.ended());
    // A renderer that has just returned to the media layer still has its small size from the box,
    // and the bars' size hints may have changed with their state, so the geometry is set anew.
    placeLayers();
}

void ImRtcCallPage::resizeEvent(QResizeEvent *event)
{
    Page::resizeEvent(event);
    placeLayers();
}

// Sets every layer's geometry and then the stacking order. It runs on each resize and each
// repaint, so it must depend only on the current sizes and parents.
void ImRtcCallPage::placeLayers()
{
    const QRect whole = rect();
    m_media->setGeometry(whole);
    // A call has at most one of these two layers, and a one-to-one video call has neither, hence
    // the null test.
    for (QWidget *layer : {static_cast<QWidget *>(m_voicePanel), static_cast<QWidget *>(m_groupLayer)}) {
        if (layer)
            layer->setGeometry(m_media->rect());
    }
    for (webrtc::VideoRenderer *renderer : {m_remoteVideo, m_localVideo}) {
        // The renderer inside the box is left alone; the box places it, and the full size would
        // push it out of the border.
        if (renderer->parentWidget() == m_media)
            renderer->setGeometry(m_media->rect());
    }
    const int topHeight = m_topBar->sizeHint().height();
    m_topBar->setGeometry(0, 0, width(), topHeight);
    // Only moved, never sized here. On a page 390 wide the left edge is 390 - 14 - 108 = 268.
    if (m_pipBox)
        m_pipBox->move(width() - kPipRight - RtcCallPipBox::kSize.width(), kPipTop);
    if (m_callingBlock) {
        const QSize size = m_callingBlock->sizeHint();
        m_callingBlock->setGeometry((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
    }
    m_chat->setGeometry(whole);
    const int bottomHeight = m_bottom->sizeHint().height();
    m_bottom->setGeometry(0, height() - bottomHeight, width(), bottomHeight);
    // Ends above the bottom block, so the navigation bar stays visible and usable on the error
    // screen.
    m_errorView->setGeometry(0, 0, width(), height() - bottomHeight);

    // Back to front: media, picture-in-picture, calling block, chat, top bar, bottom block; the error
    // screen above all but the navigation bar.
    m_media->lower();
    if (m_pipBox)
        m_pipBox->raise();
    if (m_callingBlock)
        m_callingBlock->raise();
    m_chat->raise();
    m_topBar->raise();
    m_bottom->raise();
    m_errorView->raise();
}

void ImRtcCallPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(kRtcCallBackground));
    // A voice call has no picture to cover the page, so a gradient is laid over it that runs down
    // into the plain background colour.
    if (m_voicePanel) {
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, QColor(0x1B, 0x22, 0x30));
        shade.setColorAt(1, QColor::fromRgba(kRtcCallBackground));
        painter.fillRect(rect(), shade);
    }
}

void ImRtcCallPage::leaveRoute()
{
    // This runs deferred, so the page may have been closed in the meantime; leaving again could
    // then remove another page.
    if (!isOpen())
        return;
    auto *navigator = navigation::Navigator::of(this);
    if (!navigator)
        return;
    // With nothing beneath to return to, for example when the call was the first place opened, it
    // goes to the message list's location instead.
    if (navigator->canPop())
        navigator->pop();
    else
        navigator->go(QStringLiteral("/im"));
}

// Called from the closed signal and from the destructor; the flag lets only the first call
// through.
void ImRtcCallPage::release()
{
    if (m_released)
        return;
    // Set before the rest, so that a repaint set off by the steps below returns at once.
    m_released = true;
    // The pictures leave the view at once; the engine hangs up by itself when the call still runs.
    m_remoteVideo->setStream(nullptr);
    m_localVideo->setStream(nullptr);
    if (m_groupLayer)
        m_groupLayer->release();
    // Cut before pageDisposed, so that signals the engine emits while it winds up no longer reach
    // this page.
    disconnect(m_engine.get(), nullptr, this, nullptr);
    m_engine->pageDisposed();
}

} // namespace velmora::im
