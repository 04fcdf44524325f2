/*
 * Draws file and location messages as an icon beside one or two texts. Each body stores what
 * bind() gives it and builds a fresh IconColumn both to measure and to paint, so the two work from
 * the same texts and styles. The row asks for a size first, and painting then wraps the texts to
 * the width the widget was given.
 */
#include "features/im/widgets/im_attachment_bodies.h"

#include "design_system/theme/app_theme.h"
#include "design_system/utils/icons.h"
#include "design_system/utils/painting.h"
#include "design_system/utils/styled_text.h"

#include <QPainter>

#include <cmath>

namespace velmora::im {
namespace {

constexpr int kIcon = 28;
constexpr int kGap = 10;
constexpr int kLineGap = 2;

design::TextStyle smallStyle(const QColor &color)
{
    return design::currentTheme().text.bodySmall.withColor(color);
}

// An icon beside a column of two texts, as wide as the texts need up to `maxWidth`.
struct IconColumn
{
    design::StyledText first;
    design::StyledText second; // may be empty

    // With maxWidth 200 the text may take 200 - 28 - 10 = 162. Texts whose widest natural width is
    // 80.3 get 81 + 1 = 82, making the body 120 wide.
    QSize size(int maxWidth) const
    {
        // The floor of one pixel keeps the text width positive when the offered width is less than
        // the icon and gap, so the result is at least 39 wide.
        const int textMax = std::max(1, maxWidth - kIcon - kGap);
        qreal textWidth = first.naturalWidth();
        if (!second.text().isEmpty())
            textWidth = std::max(textWidth, second.naturalWidth());
        const int width = std::min(textMax, int(std::ceil(textWidth)) + 1);
        qreal height = first.sizeForWidth(width).height();
        if (!second.text().isEmpty())
            height += kLineGap + second.sizeForWidth(width).height();
        // A single short line still leaves room for the whole icon.
        return QSize(kIcon + kGap + width, std::max(kIcon, int(std::ceil(height))));
    }
    // Only the width of rect is used; drawing starts at the widget's top left, with the icon level
    // with the first text rather than centred.
    void paint(QPainter &painter, const QRect &rect, design::Icon icon, const QColor &iconColor) const
    {
        design::paintIcon(painter, QRectF(0, 0, kIcon, kIcon), icon, iconColor, kIcon);
        const qreal left = kIcon + kGap;
        const qreal width = rect.width() - left;
        first.paint(painter, QPointF(left, 0), width);
        // The second text starts below the first as wrapped at this width, matching the height
        // that size() added up.
        if (!second.text().isEmpty())
            second.paint(painter, QPointF(left, first.sizeForWidth(width).height() + kLineGap), width);
    }
};

} // namespace

ImFileBody::ImFileBody(QWidget *parent)
    : ImBubbleBody(parent)
{
    setTappable(true);
}

void ImFileBody::bind(const ImChatRow &model, const ImBodyLook &look)
{
    m_name = model.fileName;
    m_look = look;
    // The new name can change the wanted size, so the layout is told as well as the painter.
    updateGeometry();
    update();
}

// The name is limited to two lines, so a long file name cannot make the bubble grow without bound.
static IconColumn fileColumn(const QString &name, const ImBodyLook &look)
{
    return {design::StyledText(name, look.body, 2), design::StyledText(QStringLiteral("点击预览 / 下载或打开"), smallStyle(look.secondary))};
}

QSize ImFileBody::sizeForMaxWidth(int maxWidth) const { return fileColumn(m_name, m_look).size(maxWidth); }

void ImFileBody::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fileColumn(m_name, m_look).paint(painter, rect(), design::Icon::insertDriveFile, m_look.bodyColor);
}

ImLocationBody::ImLocationBody(QWidget *parent)
    : ImBubbleBody(parent)
{
    setTappable(true);
}

void ImLocationBody::bind(const ImChatRow &model, const ImBodyLook &look)
{
    m_label = model.locationLabel;
    m_hasCoordinates = model.locationHasCoordinates;
    m_look = look;
    updateGeometry();
    update();
}

QString ImLocationBody::title() const { return QStringLiteral("位置：") + m_label; }

// Without the hint the second text is empty, and IconColumn then drops both its height and the
// line gap.
static IconColumn locationColumn(const QString &title, bool hint, const ImBodyLook &look)
{
    // The accent colour is used outside an own bubble; inside one the hint is translucent white.
    const QColor hintColor = look.inOwnBubble() ? design::withAlpha(Qt::white, 0.75) : QColor(colors::kAccent);
    return {design::StyledText(title, look.body),
            design::StyledText(hint ? QStringLiteral("点击查看地图") : QString(), smallStyle(hintColor))};
}

QSize ImLocationBody::sizeForMaxWidth(int maxWidth) const
{
    return locationColumn(title(), m_hasCoordinates, m_look).size(maxWidth);
}

void ImLocationBody::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    locationColumn(title(), m_hasCoordinates, m_look).paint(painter, rect(), design::Icon::locationOn, m_look.bodyColor);
}

} // namespace velmora::im
