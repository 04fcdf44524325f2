#pragma once

#include "features/im/widgets/im_bubble_body.h"

namespace velmora::im {

class ImTextBody;

// A reply: the quoted message's strip (author and preview) across the bubble, then the reply's own
// text with its mentions and the meeting join button.
class ImReplyBody : public ImBubbleBody
{
    Q_OBJECT
public:
    static constexpr int kStripGap = 8;

    explicit ImReplyBody(QWidget *parent = nullptr);

    void bind(const ImChatRow &model, const ImBodyLook &look) override;
    QSize sizeForMaxWidth(int maxWidth) const override;
    ImTextBody *textBody() const { return m_text; }
    QRect stripRect() const { return m_strip->geometry(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_strip;
    ImTextBody *m_text;
};

} // namespace velmora::im
