/*
 * Runs the camera for the preview card and decides what the card shows. sync() always releases
 * first and may then start open(), which waits for the capture and takes it only if its attempt
 * number is still the current one. Changes of the held stream, like the renderer's first frame,
 * end in showCurrent(), which picks picture or placeholder and sets the status line. That line can
 * change its height, so placeCaption() follows there as well as after a resize.
 */
#include "features/meeting/lobby/meeting_prejoin_preview.h"

#include "core/async/fire_and_forget.h"
#include "core/log/log.h"
#include "core/webrtc/video_renderer.h"
#include "core/webrtc/webrtc_plugin.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "l10n/active_localization.h"

#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

constexpr QRgb kPreviewBackground = 0xFF1F2329;

// The captions' band: a gradient from clear to dark, so the white lines read over any picture.
class CaptionBand : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 150));
        // The rounded rectangle starts one radius above the widget, so its upper corners are cut
        // off and only the lower ones, which meet the card's corners, look round.
        QPainterPath bottom;
        bottom.addRoundedRect(QRectF(rect()).adjusted(0, -design::tokens::kRadiusDialog, 0, 0),
                              design::tokens::kRadiusDialog, design::tokens::kRadiusDialog);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(bottom, shade);
    }
};

void stopAll(const webrtc::MediaStreamPtr &stream)
{
    if (stream)
        stream->stopAll();
}

} // namespace

MeetingPrejoinPreview::MeetingPrejoinPreview(state::ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_renderer(new webrtc::VideoRenderer(this))
    , m_placeholder(new design::IconView(design::Icon::videocam, QColor(255, 255, 255, 110), 64, this))
    , m_caption(new CaptionBand(this))
{
    setObjectName(u"meetingPrejoinPreview"_s);
    setFixedHeight(kHeight);
    m_renderer->setObjectName(u"meetingPrejoinPreviewVideo"_s);
    m_renderer->setMirrored(true);
    m_renderer->setObjectFit(webrtc::VideoRenderer::ObjectFit::cover);
    m_renderer->setCornerRadius(design::tokens::kRadiusDialog);
    m_placeholder->setObjectName(u"meetingPrejoinPreviewPlaceholder"_s);
    // The camera's picture replaces the placeholder with its first frame, never a black box before it.
    connect(m_renderer, &webrtc::VideoRenderer::firstFrameShown, this, &MeetingPrejoinPreview::showCurrent);

    const design::AppTheme &theme = design::currentTheme();
    auto *lines = new QVBoxLayout(m_caption);
    lines->setContentsMargins(14, 16, 14, 10);
    lines->setSpacing(2);
    m_title = new design::StyledLabel(QString(), theme.text.titleSmall.withWeight(600).withColor(Qt::white));
    m_status = new design::StyledLabel(QString(), theme.text.bodySmall.withColor(QColor(255, 255, 255, 200)));
    m_status->setObjectName(u"meetingPrejoinPreviewStatus"_s);
    lines->addWidget(m_title);
    lines->addWidget(m_status);
    retranslate();
    showCurrent();
}

// The child widgets still exist at this point, as QWidget deletes them only after this body has
// run, so release() may use the renderer and labels.
MeetingPrejoinPreview::~MeetingPrejoinPreview()
{
    release();
}

// release() advances m_attempt before open() is given it. If two calls with true follow each
// other, the first opens as attempt 1 and the second as attempt 2; when the first capture arrives,
// 1 no longer matches and it is stopped.
void MeetingPrejoinPreview::sync(bool wanted)
{
    release();
    if (wanted)
        async::fireAndForget(open(m_attempt), "meeting_lobby");
}

// May be called repeatedly, with or without a capture. The renderer lets go of the stream before
// its tracks stop, and m_stream is already empty when showCurrent() asks showsCamera().
void MeetingPrejoinPreview::release()
{
    ++m_attempt;
    m_renderer->setStream(nullptr);
    stopAll(std::exchange(m_stream, nullptr));
    showCurrent();
}

QCoro::Task<> MeetingPrejoinPreview::open(quint64 attempt)
{
    QPointer<MeetingPrejoinPreview> self(this);
    platform::WebRtcPlugin *plugin = m_container.read(platform::webRtcPluginProvider);
    // Without a plugin no capture starts and the placeholder stays.
    if (!plugin)
        co_return;
    webrtc::MediaStreamPtr stream;
    try {
        auto capturing = plugin->getUserMedia(QJsonObject{{u"audio"_s, false},
                                                          {u"video"_s, QJsonObject{{u"facingMode"_s, u"user"_s}}}});
        stream = co_await capturing;
    } catch (const std::exception &failure) {
        log::write(u"meeting_lobby", u"previewCaptureFailed", {{u"reason"_s, QString::fromUtf8(failure.what())}});
        co_return;
    }
    // `self` has to be tested first, because m_attempt belongs to the widget. The stream is a
    // local, so it can be stopped even when the widget is gone.
    if (!self || self->m_attempt != attempt) {
        // The page closed or the mode changed while the camera opened: nobody shows this capture.
        stopAll(stream);
        co_return;
    }
    m_stream = std::move(stream);
    m_renderer->setStream(m_stream);
    showCurrent();
}

// Between the capture's arrival and its first frame the two answers differ: the status already
// says connected while the placeholder is still up.
void MeetingPrejoinPreview::showCurrent()
{
    const bool camera = showsCamera();
    const bool picture = camera && m_renderer->hasFrame();
    m_renderer->setVisible(picture);
    m_placeholder->setVisible(!picture);
    m_status->setText(camera ? l10n::pick(u"本机摄像头已连接"_s, u"Local camera is connected"_s)
                             : l10n::pick(u"未接入摄像头或未授权时显示占位画面"_s,
                                          u"Placeholder when the camera is unavailable or permission is denied"_s));
    // The renderer covers the whole card, so the caption has to be lifted above it.
    m_caption->raise();
    placeCaption();
}

void MeetingPrejoinPreview::retranslate()
{
    m_title->setText(l10n::pick(u"视频预览"_s, u"Video preview"_s));
    showCurrent();
}

void MeetingPrejoinPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), design::tokens::kRadiusDialog, design::tokens::kRadiusDialog);
    painter.fillPath(card, QColor::fromRgba(kPreviewBackground));
}

void MeetingPrejoinPreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_renderer->setGeometry(rect());
    const QSize icon = m_placeholder->sizeHint();
    // Sits 16 px above the centre to leave room for the caption. In the 200 px card an icon 64 px
    // high starts at 68 - 16 = 52.
    m_placeholder->setGeometry(QRect(QPoint((width() - icon.width()) / 2, (height() - icon.height()) / 2 - 16), icon));
    placeCaption();
}

void MeetingPrejoinPreview::placeCaption()
{
    // As high as its lines wrapped to the card's width: the status line takes two in English at 414 px.
    if (width() <= 0)
        return;
    // Measured for the current width and set against the lower edge: a band 50 px high starts at y
    // = 150.
    const int band = m_caption->heightForWidth(width());
    m_caption->setGeometry(0, height() - band, width(), band);
}

} // namespace velmora::meeting
