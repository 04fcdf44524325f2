#pragma once

#include "features/im/widgets/im_chat_row.h"

#include <QWidget>

namespace velmora::im {

// The rows of the conversation list that are not messages of a side: the time separator, the centred
// system line (group events, notices, call records) and the group-call card.
class ImChatNoticeRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxCardWidth = 320;
    static constexpr int kTimeMargin = 16;

    explicit ImChatNoticeRow(ImChatRowKind kind, QWidget *parent = nullptr);

    void bind(const ImChatRow &model);
    const ImChatRow &model() const { return m_model; }
    // The pill or card, in row coordinates.
    QRect boxRect() const { return boxFor(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return QSize(360, heightForWidth(360)); }

Q_SIGNALS:
    void tapped();
    void actionsRequested(QPoint globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QRect boxFor(int width) const;
    int margin() const;

    ImChatRowKind m_kind;
    ImChatRow m_model;
    bool m_pressed = false;
    mutable int m_cachedWidth = -1; // the box worked out last, by width
    mutable QRect m_cachedBox;
};

} // namespace velmora::im
