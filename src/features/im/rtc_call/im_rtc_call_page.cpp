/*
 * Shows one call by redrawing from the engine instead of tracking the call itself. Construction
 * builds the widgets and connects the engine's signals, the first show event starts the engine,
 * and each later change signal runs paintFromEngine, which compares what is on screen with what
 * the engine exposes. A leave request removes the route one event-loop turn later. Closing or
 * destroying the page ends in release, which detaches the streams and cuts the signals before it
 * tells the engine that the page is gone.
 */
#include "features/im/rtc_call/im_rtc_call_page.h"

#include "core/navigation/navigator.h"
#include "core/webrtc/video_renderer.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "features/im/application/calls/im_rtc_call_engine.h"

#include <QGridLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora::im {
namespace {

// Minutes are not folded into hours and seconds are padded to two digits: 65 gives "1:05" and 3725
// gives "62:05".
QString clockText(qint64 seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

webrtc::VideoRenderer *makeRenderer(const QString &objectName, QWidget *parent)
{
    auto *renderer = new webrtc::VideoRenderer(parent);
    renderer->setObjectName(objectName);
    renderer->setMinimumSize(96, 96);
    return renderer;
}

} // namespace

// The arguments are moved into the engine here, so everything later, the title included, reads
// them back through routeArgs().
ImRtcCallPage::ImRtcCallPage(state::ProviderContainer &container, ImRtcCallRouteArgs args, QWidget *parent)
    : Page(container, parent)
    , m_engine(ImRtcCallEngine::create(container, std::move(args)))
{
    const auto &theme = design::currentTheme();
    auto *layout = new QVBoxLayout(this);
    m_title = new design::StyledLabel(m_engine->routeArgs().title, theme.text.titleMedium, this);
    m_title->setAlignment(Qt::AlignCenter);
    m_status = new design::StyledLabel(QString(), theme.text.bodyMedium, this);
    m_status->setObjectName(QStringLiteral("imRtcCallStatus"));
    m_status->setAlignment(Qt::AlignCenter);

    m_remoteRenderer = makeRenderer(QStringLiteral("imRtcCallRemoteVideo"), this);
    m_localRenderer = makeRenderer(QStringLiteral("imRtcCallLocalVideo"), this);
    m_localRenderer->setMirrored(true);
    m_groupGrid = new QGridLayout;

    m_hangUp = new design::ThemeButton(design::ButtonVariant::filled, QStringLiteral("挂断"), this);
    m_hangUp->setObjectName(QStringLiteral("imRtcCallHangUp"));

    layout->addWidget(m_title);
    layout->addWidget(m_status);
    layout->addWidget(m_remoteRenderer, 3);
    layout->addLayout(m_groupGrid, 3);
    layout->addWidget(m_localRenderer, 1);
    layout->addWidget(m_hangUp, 0, Qt::AlignHCenter);

    connect(m_hangUp, &QAbstractButton::clicked, this, [this] { m_engine->hangUp(); });
    connect(m_engine.get(), &ImRtcCallEngine::changed, this, &ImRtcCallPage::paintFromEngine);
    connect(m_engine.get(), &ImRtcCallEngine::leaveRequested, this, [this] {
        // The failure's text stays on screen for a frame before the route goes.
        QTimer::singleShot(0, this, &ImRtcCallPage::leaveRoute);
    });
    connect(this, &Page::closed, this, &ImRtcCallPage::release);
    // Paints once before the engine is started, so the state line and the visible pictures are
    // right on the first frame.
    paintFromEngine();
}

ImRtcCallPage::~ImRtcCallPage()
{
    release();
}

void ImRtcCallPage::showEvent(QShowEvent *event)
{
    Page::showEvent(event);
    // A widget can be shown many times, for example after being hidden; the flag keeps the engine
    // from being started twice.
    if (m_started)
        return;
    m_started = true;
    // After the first frame: the call starts on a page that is already shown.
    QTimer::singleShot(0, this, [this] {
        // The page may have been closed between the show event and this timer, and a closed page
        // must not start a call.
        if (isOpen())
            m_engine->start();
    });
}

void ImRtcCallPage::paintFromEngine()
{
    if (m_released)
        return;
    const ImRtcCallEngine &engine = *m_engine;
    const bool group = engine.routeArgs().isGroup;

    QString status;
    // The order matters: an error text wins over the plain ended text, and both win over a running
    // clock. With remote media and no duration yet the clock reads 0:00; while still ringing it is
    // left out until there is a duration.
    if (engine.errorText())
        status = *engine.errorText();
    else if (engine.ended())
        status = QStringLiteral("通话已结束");
    else if (engine.remoteMediaStarted())
        status = QStringLiteral("通话中 ") + clockText(engine.shownDurationSeconds().value_or(0));
    else
        status = QStringLiteral("正在呼叫") + (engine.shownDurationSeconds() ? QStringLiteral(" ") + clockText(*engine.shownDurationSeconds()) : QString());
    m_status->setText(status);
    m_hangUp->setEnabled(!engine.ended());

    // One-to-one video: the large picture is the remote one once it has come, unless the user chose.
    const bool remoteLarge = !engine.localVideoIsMain();
    // A group call leaves the single remote picture empty and hidden, since its streams go to the
    // tiles below.
    const webrtc::MediaStreamPtr remote = group ? nullptr : engine.remoteRendererStream();
    webrtc::VideoRenderer *large = remoteLarge ? m_remoteRenderer : m_localRenderer;
    webrtc::VideoRenderer *small = remoteLarge ? m_localRenderer : m_remoteRenderer;
    // The binding number is compared as well as the stream, so a changed number sets the same
    // stream again. It starts at -1 here.
    if (m_remoteRenderer->stream() != remote || m_remoteBinding != engine.remoteRendererBinding()) {
        m_remoteBinding = engine.remoteRendererBinding();
        m_remoteRenderer->setStream(remote);
    }
    if (m_localRenderer->stream() != engine.localStream())
        m_localRenderer->setStream(engine.localStream());
    m_remoteRenderer->setVisible(!group && engine.routeArgs().isVideo);
    m_localRenderer->setVisible(engine.routeArgs().isVideo);
    // Swapping large and small only changes the stretch, 3 to 1; the widgets keep their places in
    // the column.
    if (auto *box = qobject_cast<QVBoxLayout *>(layout())) {
        box->setStretchFactor(large, 3);
        box->setStretchFactor(small, 1);
    }

    // A group call's tiles, in the engine's order.
    const auto &tiles = engine.groupTiles();
    // Tiles are added but never removed, three to a row: index 4 lands in row 1, column 1. When
    // the group shrinks, the loop below clears and hides the surplus ones for reuse.
    while (m_groupRenderers.size() < tiles.size()) {
        auto *tile = makeRenderer(QStringLiteral("imRtcCallGroupTile"), this);
        const int index = int(m_groupRenderers.size());
        m_groupGrid->addWidget(tile, index / 3, index % 3);
        m_groupRenderers.push_back(tile);
    }
    for (std::size_t i = 0; i < m_groupRenderers.size(); ++i) {
        const webrtc::MediaStreamPtr stream = i < tiles.size() ? tiles[i].stream : nullptr;
        if (m_groupRenderers[i]->stream() != stream)
            m_groupRenderers[i]->setStream(stream);
        m_groupRenderers[i]->setVisible(stream != nullptr);
    }
}

void ImRtcCallPage::leaveRoute()
{
    // The call to leave was deferred, so the page may already have been closed by other means;
    // popping then would take away another route.
    if (!isOpen())
        return;
    auto *navigator = navigation::Navigator::of(this);
    if (!navigator)
        return;
    // With nothing beneath this page to go back to, the message area is opened instead.
    if (navigator->canPop())
        navigator->pop();
    else
        navigator->go(QStringLiteral("/im"));
}

// Reached from the closed signal and again from the destructor, so the flag makes the second call
// do nothing. In the destructor the renderers still exist, because Qt deletes child widgets only
// after this class's destructor body has run.
void ImRtcCallPage::release()
{
    if (m_released)
        return;
    m_released = true;
    // The pictures leave the view at once; the engine hangs up by itself when the call still runs.
    m_remoteRenderer->setStream(nullptr);
    m_localRenderer->setStream(nullptr);
    for (webrtc::VideoRenderer *tile : m_groupRenderers)
        tile->setStream(nullptr);
    // Disconnected before pageDisposed, so that whatever the engine emits while winding down no
    // longer reaches the page.
    disconnect(m_engine.get(), nullptr, this, nullptr);
    m_engine->pageDisposed();
}

} // namespace velmora::im
