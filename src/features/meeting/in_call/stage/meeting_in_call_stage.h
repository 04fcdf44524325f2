#pragma once

#include "features/meeting/in_call/stage/meeting_stage_layout.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

namespace velmora::state {
class ProviderContainer;
}

namespace velmora::meeting {

class MeetingAudioStage;
class MeetingPresenterOverlay;
class MeetingRoomController;
class MeetingSpeakingPulse;
class MeetingVideoStage;

// The in-meeting page's stage area over its controller: the video stage (gallery or speaker) in a video
// meeting or the audio stage in an audio one, and the shared screen of another participant laid over it
// while connected in a video meeting. It keeps the page's presentational state of the stage: the layout
// (gallery at first), the speaker focus index (0) and whether the shared screen is expanded (at first, and
// again after each presentation ends); refresh() draws the controller's current state with the tiles the
// page took from it. It tells which members' video it shows (shownVideoUserIds), for the SFU to forward only
// that.
class MeetingInCallStage : public QWidget
{
    Q_OBJECT
public:
    MeetingInCallStage(state::ProviderContainer &container, MeetingRoomController &controller, QWidget *parent = nullptr);
    ~MeetingInCallStage() override;

    void refresh(const QList<MeetingStageTile> &tiles);
    void retranslate();

    MeetingStageLayout stageLayout() const { return _stageLayout; }
    void setStageLayout(MeetingStageLayout layout);

    MeetingSpeakingPulse *pulse() const { return _speakingPulseController; }
    MeetingVideoStage *videoStage() const { return m_video; }
    MeetingAudioStage *audioStage() const { return m_audio; }
    MeetingPresenterOverlay *presenterOverlay() const { return m_presenter; }

    // The users whose video a tile on screen shows, or shows once it comes: the gallery's cells in view, or the
    // speaker's main tile and the entries of its list in view, and the presenter while the shared screen's panel
    // is expanded. A tile of somebody else counts under the member's user id and the id of the stream it shows
    // (a borrowed one). None in an audio meeting or while the stage is off the screen (another page above the
    // meeting).
    const QSet<qint64> &shownVideoUserIds() const { return m_shownVideo; }

Q_SIGNALS:
    void shownVideoChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    qint64 myUserId() const;
    // The other participant's shared screen is shown: connected, a video meeting, and a presenter who is
    // not the signed-in user.
    bool shouldShowRemotePresenterChrome() const;
    void redraw();
    void updateShownVideo();

    state::ProviderContainer &m_container;
    QPointer<MeetingRoomController> m_controller;
    MeetingSpeakingPulse *_speakingPulseController;
    MeetingVideoStage *m_video;
    MeetingAudioStage *m_audio;
    MeetingPresenterOverlay *m_presenter;
    MeetingStageLayout _stageLayout = MeetingStageLayout::gallery;
    int _speakerIndex = 0;
    bool _presenterExpanded = true;
    qint64 m_lastPresenter = 0;
    QList<MeetingStageTile> m_tiles;
    QSet<qint64> m_shownVideo;
    bool m_shownVideoTold = false;
};

} // namespace velmora::meeting
