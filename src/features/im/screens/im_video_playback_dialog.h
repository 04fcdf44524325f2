#pragma once

// The dialog that plays a video message: a spinner while the video opens, then the picture, played
// through the media library's video player (platform::VideoPlaybackPlugin). When the player cannot be
// had, cannot open the video or fails while it plays, the dialog says "无法播放" and offers to close,
// to save the video into the documents folder, or to open it in the browser. Closing the dialog (its
// button, a tap beside it, the back action) disposes the player.

#include "core/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

namespace velmora::platform {
class VideoPlayer;
}

namespace velmora::im {

class ImVideoPlaybackDialog : public QWidget
{
    Q_OBJECT
public:
    enum class Stage { opening, playing, failed };

    ImVideoPlaybackDialog(state::ProviderContainer &container, QString url, QWidget *parent = nullptr);
    ~ImVideoPlaybackDialog() override;

    Stage stage() const { return m_stage; }
    // The dialog has closed: the player goes now, and a video still opening never starts.
    void dispose();

Q_SIGNALS:
    void stageChanged(velmora::im::ImVideoPlaybackDialog::Stage stage);

private:
    QCoro::Task<> start();
    QCoro::Task<> openInBrowser();
    void setStage(Stage stage);

    state::ProviderContainer &m_container;
    QString m_url;
    Stage m_stage = Stage::opening;
    bool m_disposed = false;
    std::unique_ptr<platform::VideoPlayer> m_player;
    QWidget *m_opening;
    QWidget *m_picture;
    QWidget *m_failure;
    QPointer<QWidget> m_view;
};

// Shows the dialog for the video at `url` over the window of `context`; completes when it has closed
// (at once when `context` has no modal layer above it).
QCoro::Task<> showImVideoPlaybackDialog(QWidget *context, state::ProviderContainer &container, QString url);

} // namespace velmora::im
