#pragma once

// A picture full screen: fitted whole on black, zoomed with the wheel or a double click and panned by
// dragging (ImZoomPanView), closed with its cross or the back action (Escape), and saved into the
// documents folder with its download button. The picture is decoded at the size it is shown, again as
// it is zoomed, never above its own size and within the image views' allocation limit.

#include "core/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QWidget>

namespace velmora::design {
class IconButton;
class NetworkImage;
}

namespace velmora::im {

class ImZoomPanView;

class ImFullscreenImageViewer : public QWidget
{
    Q_OBJECT
public:
    // The largest picture the viewer fetches.
    static constexpr qint64 kMaxBytes = 24LL * 1024 * 1024;

    ImFullscreenImageViewer(state::ProviderContainer &container, QString url, QWidget *parent = nullptr);

    // Shows the viewer for `url` over the window of `context`; completes when it has been closed (at
    // once when `context` has no modal layer above it).
    static QCoro::Task<> open(QWidget *context, state::ProviderContainer &container, QString url);

    ImZoomPanView *zoomView() const { return m_zoom; }
    design::NetworkImage *image() const { return m_image; }
    design::IconButton *closeButton() const { return m_close; }
    design::IconButton *saveButton() const { return m_save; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    state::ProviderContainer &m_container;
    QString m_url;
    design::NetworkImage *m_image;
    ImZoomPanView *m_zoom;
    design::IconButton *m_close;
    design::IconButton *m_save;
};

} // namespace velmora::im
