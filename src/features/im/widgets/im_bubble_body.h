#pragma once

#include "design_system/theme/text_style.h"
#include "features/im/widgets/im_chat_row.h"

#include <QWidget>

namespace velmora::im {

// The colours and text style a message body is drawn with, by side and by whether it sits in a bubble.
struct ImBodyLook
{
    bool mine = false;
    bool inBubble = true;
    QColor bodyColor;          // white in an own bubble, accent blue for own rows without one, else ink
    design::TextStyle body;    // medium body, line height 1.35, in the body colour (italic when asked)
    QColor secondary;          // small captions: white at 75% in an own bubble, else grey
    bool inOwnBubble() const { return mine && inBubble; }
};
ImBodyLook imBodyLook(bool mine, bool inBubble, bool italic = false);

namespace colors {
inline constexpr QRgb kAccent = 0xFF246BFD;
inline constexpr QRgb kInk = 0xFF1A1A1A;
inline constexpr QRgb kMuted = 0xFF9CA3AF;
inline constexpr QRgb kOtherBubble = 0xFFF1F3F5;
inline constexpr QRgb kPill = 0xFFE8E8E8;
inline constexpr QRgb kPillText = 0xFF6B7280;
} // namespace colors

// The body of a message row, drawn inside (or in place of) the bubble. It is sized by the row: as wide
// as it needs up to the width the row offers.
class ImBubbleBody : public QWidget
{
    Q_OBJECT
public:
    explicit ImBubbleBody(QWidget *parent = nullptr);

    virtual void bind(const ImChatRow &model, const ImBodyLook &look) = 0;
    // The size the body takes when it may be at most `maxWidth` wide.
    virtual QSize sizeForMaxWidth(int maxWidth) const = 0;
    // The height of the window the list sits in ("the screen" of the size rules).
    int screenHeight() const;

Q_SIGNALS:
    void tapped();
    void joinTapped();

protected:
    // A body that reacts to a tap turns this on; a press and release inside it is a tap.
    void setTappable(bool tappable);
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_tappable = false;
    bool m_pressed = false;
};

} // namespace velmora::im
