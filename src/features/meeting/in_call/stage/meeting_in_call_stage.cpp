/*
 * Draws one set of tiles in either the video or the audio pane, chosen by the controller's
 * effective call mode, with the shared screen laid on top. refresh() stores the tiles and calls
 * redraw(), which pushes the kept view state and the controller's renderers down into the
 * children. The children's callbacks change that view state and call redraw() again.
 * updateShownVideo() then works out whose video is on screen and signals the first result and each
 * one that differs from the last.
 */
#include "features/meeting/in_call/stage/meeting_in_call_stage.h"

#include "features/meeting/application/room/meeting_room_controller.h"
#include "features/meeting/in_call/stage/meeting_audio_stage.h"
#include "features/meeting/in_call/stage/meeting_presenter_overlay.h"
#include "features/meeting/in_call/stage/meeting_speaking_pulse.h"
#include "features/meeting/in_call/stage/meeting_video_stage.h"
#include "features/meeting/screens/meeting_signed_in_user.h"

#include "core/async/run_on_worker.h"
#include "l10n/active_localization.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace velmora::meeting {

MeetingInCallStage::MeetingInCallStage(state::ProviderContainer &container, MeetingRoomController &controller,
                                       QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_controller(&controller)
    , _speakingPulseController(new MeetingSpeakingPulse(this))
{
    setObjectName(u"meetingInCallStage"_s);
    m_video = new MeetingVideoStage(
        _speakingPulseController,
        {.onLayoutChanged = [this](MeetingStageLayout layout) { setStageLayout(layout); },
         .onFocusChanged =
             [this](int index) {
                 // redraw() takes the focus from this field; the controller only gets a copy.
                 _speakerIndex = index;
                 if (m_controller)
                     m_controller->setSpeakerIndex(index);
                 redraw();
             }},
        this);
    m_audio = new MeetingAudioStage(_speakingPulseController, this);
    // Created after both panes, so it starts above them in the sibling stacking order. Its buttons
    // only flip _presenterExpanded, and redraw() passes the new value back down.
    m_presenter = new MeetingPresenterOverlay(
        [this] {
            _presenterExpanded = false;
            redraw();
        },
        [this] {
            _presenterExpanded = true;
            redraw();
        },
        this);
    m_audio->hide();
    m_presenter->hide();
    // Scrolling can change which tiles are in view without a redraw() here, so the set of shown
    // users has to follow this signal too.
    connect(m_video, &MeetingVideoStage::shownChanged, this, &MeetingInCallStage::updateShownVideo);
}

MeetingInCallStage::~MeetingInCallStage() = default;

qint64 MeetingInCallStage::myUserId() const
{
    return meetingSignedInUserId(m_container);
}

void MeetingInCallStage::setStageLayout(MeetingStageLayout layout)
{
    if (layout == _stageLayout)
        return;
    _stageLayout = layout;
    redraw();
}

bool MeetingInCallStage::shouldShowRemotePresenterChrome() const
{
    if (!m_controller || !m_controller->rtcReady() || m_controller->callModeEffective() != MeetingCallMode::video)
        return false;
    const std::optional<MeetingRoom> &room = m_controller->room();
    // A presentingUserId of 0 or below counts as nobody presenting.
    return room && room->presentingUserId > 0 && room->presentingUserId != myUserId();
}

void MeetingInCallStage::retranslate()
{
    m_video->retranslate();
    // The overlay's three texts are picked by language inside redraw(), so running it again is
    // what translates them.
    redraw();
    update(); // the tiles paint their badges and host marks in the active language
}

void MeetingInCallStage::refresh(const QList<MeetingStageTile> &tiles)
{
    // QList is implicitly shared and whoever drops the last reference frees the items. Holding the
    // old list across redraw() keeps a pane's assignment from doing that on this thread.
    QList<MeetingStageTile> replaced = std::exchange(m_tiles, tiles);
    redraw();
    // Once the panes hold the new tiles too, the old ones are let go of on the bulk worker: a large room's
    // thousands of labels took milliseconds of this thread to free.
    async::releaseOnBulkWorker(std::move(replaced));
}

void MeetingInCallStage::redraw()
{
    // The controller is held by a QPointer; once it is destroyed the children keep what they last
    // drew.
    if (!m_controller)
        return;
    MeetingRoomController &controller = *m_controller;
    const QList<MeetingStageTile> &tiles = m_tiles;
    // One speaking tile is enough, in view or not. setRunning() ignores a repeated value, so a
    // redraw in the middle of speech does not restart the wave.
    _speakingPulseController->setRunning(
        std::any_of(tiles.cbegin(), tiles.cend(), [](const MeetingStageTile &tile) { return tile.speaking; }));

    const bool video = controller.callModeEffective() == MeetingCallMode::video;
    m_video->setVisible(video);
    m_audio->setVisible(!video);
    if (video) {
        MeetingStagePaneInput input;
        input.tiles = tiles;
        for (const qint64 userId : controller.galleryRendererUserIds())
            input.media.renderers.insert(userId, controller.galleryRenderer(userId));
        input.media.localRenderer = controller.localRenderer();
        // The camera flag alone does not count: without video in the local renderer the own video
        // is passed on as off.
        input.media.localVideoOn = controller.camOn() && meetingRendererHasVideo(controller.localRenderer());
        input.focusIndex = _speakerIndex;
        // Measured on the top-level window, while the speaker geometry goes by its pane: a
        // 1000-wide window holding a 700-wide pane is wide here and narrow there.
        input.wideScreen = window() && window()->width() >= 900;
        m_video->setState(_stageLayout, input);
    } else {
        m_audio->setTiles(tiles);
    }

    // A presentation that ended opens the next one expanded.
    const qint64 presenter = controller.room() ? controller.room()->presentingUserId : 0;
    // Going from presenter 7 to 0 expands again; a direct change from 7 to 9 keeps the panel as
    // the user left it.
    if (m_lastPresenter > 0 && presenter < 1)
        _presenterExpanded = true;
    // updateShownVideo() reads this field, so it must be current before the call at the end.
    m_lastPresenter = presenter;
    const bool overlay = shouldShowRemotePresenterChrome();
    if (overlay) {
        m_presenter->setState(_presenterExpanded, controller.galleryRenderer(presenter),
                              {.waiting = l10n::pick(u"正在等待共享画面…"_s, u"Waiting for shared video…"_s),
                               .hideTooltip = l10n::pick(u"收起共享画面"_s, u"Hide shared screen"_s),
                               .showTooltip = l10n::pick(u"展开共享画面"_s, u"Show shared screen"_s)});
        // setState() placed the overlay in the area it last knew; this moves it to the present
        // one.
        m_presenter->placeIn(rect());
        m_presenter->raise();
    }
    m_presenter->setVisible(overlay);
    updateShownVideo();
}

void MeetingInCallStage::updateShownVideo()
{
    QSet<qint64> shown;
    // isVisible() covers the stage and its ancestors, isVisibleTo() the pane's own flag. If either
    // fails, the set stays empty.
    if (isVisible() && m_video->isVisibleTo(this)) {
        for (const MeetingStageTileWidget *widget : m_video->shownTiles()) {
            const MeetingStageTile &tile = widget->view().tile;
            // The own picture comes from the local renderer, not from a member's stream.
            if (tile.isSelf)
                continue;
            // A tile with member 5 showing stream 9 adds both ids; equal ids collapse in the set.
            for (const std::optional<qint64> &userId : {tile.memberUid, tile.rtcUid}) {
                if (userId && *userId > 0)
                    shown.insert(*userId);
            }
        }
        if (m_presenter->isVisibleTo(this) && _presenterExpanded && m_lastPresenter > 0)
            shown.insert(m_lastPresenter);
    }
    // The first reckoning is told too, empty or not: until then the SFU forwards every member's video.
    if (m_shownVideoTold && shown == m_shownVideo)
        return;
    // Stored before the signal, so that a slot reading shownVideoUserIds() gets the new set.
    m_shownVideoTold = true;
    m_shownVideo = std::move(shown);
    Q_EMIT shownVideoChanged();
}

void MeetingInCallStage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateShownVideo();
}

void MeetingInCallStage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // isVisible() is already false when the hide event arrives, so the set comes out empty.
    updateShownVideo();
}

void MeetingInCallStage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The hidden pane is sized as well, so a change of call mode needs no new layout.
    m_video->setGeometry(rect());
    m_audio->setGeometry(rect());
    m_presenter->placeIn(rect());
}

} // namespace velmora::meeting
