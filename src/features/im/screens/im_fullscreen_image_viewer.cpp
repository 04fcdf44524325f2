/*
 * Lays a zoomable picture over a black background with two buttons on top, and runs it as a
 * full-screen modal. The constructor only configures the widgets; the first resize to a real size
 * sets the image URL and so begins the loading. The open coroutine stays suspended until the close
 * button, or the modal layer itself, finishes the viewer.
 */
#include "features/im/screens/im_fullscreen_image_viewer.h"

#include "features/im/content/media_links.h"
#include "features/im/screens/im_media_saving.h"
#include "features/im/screens/im_zoom_pan_view.h"

#include "core/async/fire_and_forget.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/network_image.h"
#include "design_system/utils/painting.h"

#include <QPainter>
#include <QPointer>

namespace velmora::im {
namespace {

constexpr int kButtonInset = 4;
// With the inset of 4 this places the save button of a 400 wide viewer at x = 400 - 4 - 44 = 352.
constexpr int kButtonBox = 44;

} // namespace

// The image is created before the zoom view that receives it; members are initialised in
// declaration order, so the two declarations must keep that order.
ImFullscreenImageViewer::ImFullscreenImageViewer(state::ProviderContainer &container, QString url, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_url(std::move(url))
    , m_image(new design::NetworkImage)
    , m_zoom(new ImZoomPanView(m_image, this))
    , m_close(new design::IconButton(design::Icon::close, Qt::white, this))
    , m_save(new design::IconButton(design::Icon::download, Qt::white, this))
{
    setObjectName(QStringLiteral("imFullscreenImageViewer"));
    // Qt no longer clears the background for this widget, so paintEvent has to fill the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_image->setObjectName(QStringLiteral("imFullscreenImage"));
    m_image->setFit(design::NetworkImage::Fit::contain);
    m_image->setMaxBytes(kMaxBytes);
    m_image->setSpinnerColor(design::withAlpha(Qt::white, 0.7));
    m_image->setFailureText(QStringLiteral("图片加载失败"),
                            design::TextStyle{}.withSize(14).withColor(design::withAlpha(Qt::white, 0.85)));
    // The picture is fetched once the viewer has its size, so that it is decoded at the size shown.

    m_close->setObjectName(QStringLiteral("imFullscreenImageClose"));
    m_close->setGlyphSize(28);
    m_close->setBoxSize(kButtonBox);
    connect(m_close, &QAbstractButton::clicked, this, [this] { design::ModalHost::finish(this); });

    m_save->setObjectName(QStringLiteral("imFullscreenImageSave"));
    m_save->setGlyphSize(26);
    m_save->setBoxSize(kButtonBox);
    m_save->setToolTip(QStringLiteral("保存到本机"));
    // The save is given the URL, not the picture on screen, so it does not depend on the image
    // having loaded. "image.jpg" is the fallback name.
    connect(m_save, &QAbstractButton::clicked, this, [this] {
        async::fireAndForget(imSaveNetworkUrlToDocuments(this, m_container, m_url,
                                                         imSuggestedFileNameFromUrl(m_url, QStringLiteral("image.jpg"))),
                             "im_viewer");
    });
}

QCoro::Task<> ImFullscreenImageViewer::open(QWidget *context, state::ProviderContainer &container, QString url)
{
    design::ModalHost *host = design::ModalHost::of(context);
    // Tested before the viewer is created, so an early return leaves no widget without an owner.
    if (!host)
        co_return;
    auto *viewer = new ImFullscreenImageViewer(container, std::move(url));
    auto showing = host->showFullScreen(viewer);
    co_await std::move(showing);
}

void ImFullscreenImageViewer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void ImFullscreenImageViewer::resizeEvent(QResizeEvent *)
{
    m_zoom->setGeometry(rect());
    m_zoom->relayout();
    // An empty URL on the image means that it has not been requested yet. A first resize to an
    // empty size waits for the next one, and later resizes do not set the URL again.
    if (m_image->url().isEmpty() && !size().isEmpty())
        m_image->setUrl(m_url);
    m_close->setGeometry(kButtonInset, kButtonInset, kButtonBox, kButtonBox);
    m_save->setGeometry(width() - kButtonInset - kButtonBox, kButtonInset, kButtonBox, kButtonBox);
    // The zoom view covers the whole area, so the buttons are raised above it to stay visible and
    // clickable.
    m_close->raise();
    m_save->raise();
}

} // namespace velmora::im
