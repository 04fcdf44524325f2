#pragma once

#include "features/im/widgets/im_bubble_body.h"

namespace velmora::design {
class SelectableText;
class ThemeButton;
} // namespace velmora::design

namespace velmora::im {

// A message's text: selectable, with its mention ranges in bold (white on an own bubble, accent blue
// otherwise), and the meeting join button under it when the row has one.
class ImTextBody : public ImBubbleBody
{
    Q_OBJECT
public:
    explicit ImTextBody(QWidget *parent = nullptr);

    void bind(const ImChatRow &model, const ImBodyLook &look) override;
    QSize sizeForMaxWidth(int maxWidth) const override;

    design::SelectableText *textView() const { return m_text; }
    design::ThemeButton *joinButton() const { return m_join; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    design::SelectableText *m_text;
    design::ThemeButton *m_join;
};

// Text that cannot be selected: a recalled message, or the stand-in for content that cannot be read.
class ImPlainBody : public ImBubbleBody
{
    Q_OBJECT
public:
    explicit ImPlainBody(QWidget *parent = nullptr);

    void bind(const ImChatRow &model, const ImBodyLook &look) override;
    QSize sizeForMaxWidth(int maxWidth) const override;
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    design::TextStyle m_style;
};

// The mention highlight of a text body.
design::TextStyle imMentionStyle(const ImBodyLook &look);

} // namespace velmora::im
