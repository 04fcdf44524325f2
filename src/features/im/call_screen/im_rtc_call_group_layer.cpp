/*
 * Shows the remote side of a group call as a grid of video tiles, or as one or two lines of text
 * while there is no picture. setState() takes the complete state each time, matches the renderers
 * to the streams, picks the texts and ends in layoutTiles(), which a resize also runs. Renderers
 * are kept and reused; release() only takes their streams away.
 */
#include "features/im/call_screen/im_rtc_call_group_layer.h"

#include "features/im/call_screen/im_rtc_call_screen_rules.h"

#include "core/webrtc/video_renderer.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"

#include <QResizeEvent>

#include <utility>

namespace velmora::im {

namespace {

constexpr int kGridMargin = 8;
constexpr int kGridGap = 6;
constexpr int kTextSide = 28;

} // namespace

RtcCallGroupLayer::RtcCallGroupLayer(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const design::AppTheme &theme = design::currentTheme();
    m_text = new design::StyledLabel(QString(), theme.text.titleMedium.withColor(Qt::white), this);
    m_text->setObjectName(QStringLiteral("imRtcCallGroupText"));
    m_text->setAlignment(Qt::AlignHCenter);
    m_subtext = new design::StyledLabel(QString(), theme.text.bodySmall.withColor(QColor(255, 255, 255, 170)), this);
    m_subtext->setObjectName(QStringLiteral("imRtcCallGroupSubtext"));
    m_subtext->setAlignment(Qt::AlignHCenter);
}

void RtcCallGroupLayer::setState(bool calling, bool remoteDescriptionSet, bool remoteMediaStarted,
                                 const std::vector<Tile> &tiles, int binding)
{
    // Stores the new binding and compares it with the old one in a single step.
    const bool rebind = std::exchange(m_binding, binding) != binding;
    const int shown = remoteDescriptionSet ? int(tiles.size()) : 0;
    // The pool only grows. Going from three tiles to two leaves the third renderer in place,
    // hidden and without a stream, ready for the next arrival.
    while (int(m_tiles.size()) < shown) {
        auto *tile = new webrtc::VideoRenderer(this);
        tile->setObjectName(QStringLiteral("imRtcCallGroupTile"));
        tile->setObjectFit(webrtc::VideoRenderer::ObjectFit::cover);
        tile->setCornerRadius(8);
        m_tiles.push_back(tile);
    }
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        const webrtc::MediaStreamPtr stream = int(i) < shown ? tiles[i].stream : nullptr;
        // A tile that already has its stream is left alone unless the binding moved, so routine
        // updates do not attach it anew.
        if (rebind || m_tiles[i]->stream() != stream)
            m_tiles[i]->setStream(stream);
        m_tiles[i]->setVisible(int(i) < shown);
    }
    m_shown = shown;
    m_columns = imRtcGroupGridColumns(shown);

    QString text;
    QString subtext;
    if (!remoteDescriptionSet) {
        text = calling ? QStringLiteral("正在呼叫…") : QStringLiteral("正在接入通话…");
    } else if (shown == 0 && remoteMediaStarted) {
        text = QStringLiteral("通话进行中");
        subtext = QStringLiteral("部分成员未开摄像头或未展示画面");
    } else if (shown == 0) {
        text = QStringLiteral("等待对方加入…");
        subtext = QStringLiteral("接通后可使用顶部「邀请更多人」");
    }
    m_text->setText(text);
    m_subtext->setText(subtext);
    m_text->setVisible(!text.isEmpty());
    m_subtext->setVisible(!subtext.isEmpty());
    // Last, because it reads the tile count, the columns and whether the subtext is visible.
    layoutTiles();
}

void RtcCallGroupLayer::release()
{
    for (webrtc::VideoRenderer *tile : m_tiles)
        tile->setStream(nullptr);
}

void RtcCallGroupLayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutTiles();
}

void RtcCallGroupLayer::layoutTiles()
{
    const int inner = width() - 2 * kGridMargin;
    // m_columns must be at least 1 here. At width 400 with two columns, inner is 384 and side (384
    // - 6) / 2 = 189, so the fourth tile sits at 8 + 195 = 203 both across and down. The lower
    // bound of 0 covers a widget narrower than its margins.
    const int side = std::max(0, (inner - (m_columns - 1) * kGridGap) / m_columns);
    for (int i = 0; i < m_shown; ++i) {
        const int column = i % m_columns;
        const int row = i / m_columns;
        m_tiles[std::size_t(i)]->setGeometry(kGridMargin + column * (side + kGridGap), kGridMargin + row * (side + kGridGap),
                                             side, side);
    }
    const int textWidth = std::max(0, width() - 2 * kTextSide);
    const int textHeight = m_text->heightForWidth(textWidth);
    const int subHeight = m_subtext->isVisible() ? m_subtext->heightForWidth(textWidth) : 0;
    // Centres both texts as one block, counting the 8 px gap only with a subtext: height 600 with
    // texts of 24 and 20 gives (600 - 24 - 28) / 2 = 274.
    const int top = (height() - textHeight - (subHeight ? subHeight + 8 : 0)) / 2;
    m_text->setGeometry(kTextSide, top, textWidth, textHeight);
    m_subtext->setGeometry(kTextSide, top + textHeight + 8, textWidth, subHeight);
}

} // namespace velmora::im
