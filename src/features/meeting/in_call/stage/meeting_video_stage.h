#pragma once

#include "features/meeting/in_call/stage/meeting_stage_panes.h"

#include <QWidget>

#include <functional>

namespace velmora::design {
class SegmentedButton;
}

namespace velmora::meeting {

class MeetingGalleryPane;
class MeetingSpeakerPane;
class MeetingSpeakingPulse;

// The video meeting's stage: the gallery / speaker switch on top (at most 440 wide and left on a wide
// stage, the full width otherwise), and 8 below the pane of the chosen layout on the stage backdrop. It
// holds no state of its own: the page hands in the layout, the focus index, the tiles and the media, and
// hears of the user's layout and focus choices through the two actions.
class MeetingVideoStage : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void(MeetingStageLayout)> onLayoutChanged;
        std::function<void(int)> onFocusChanged;
    };

    MeetingVideoStage(MeetingSpeakingPulse *pulse, Actions actions, QWidget *parent = nullptr);

    void setState(MeetingStageLayout layout, const MeetingStagePaneInput &input);
    MeetingStageLayout layout() const { return m_layout; }
    // The pane shown (the gallery or the speaker pane).
    QWidget *pane() const;
    MeetingGalleryPane *gallery() const { return m_gallery; }
    MeetingSpeakerPane *speaker() const { return m_speaker; }
    // The tiles on screen in the pane shown: the gallery's cells in view, or the speaker's main tile and the
    // entries of its list in view.
    QList<const MeetingStageTileWidget *> shownTiles() const;
    // The texts follow the language.
    void retranslate();

Q_SIGNALS:
    // The tiles on screen may have changed (new tiles, a scroll, a resize, the other layout).
    void shownChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    QRect paneRect() const;

    Actions m_actions;
    MeetingStageLayout m_layout = MeetingStageLayout::gallery;
    design::SegmentedButton *m_switch;
    MeetingGalleryPane *m_gallery;
    MeetingSpeakerPane *m_speaker;
};

} // namespace velmora::meeting
