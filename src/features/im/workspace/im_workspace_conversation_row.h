#pragma once

#include "features/im/workspace/im_workspace_chat_rules.h"

#include <QWidget>

#include <functional>

namespace velmora::design {
class NetworkImage;
}

namespace velmora::im {

// One conversation of the chats tab, painted: the 56-pixel avatar (the picture through the image
// cache, else a tinted circle with the letter or a groups icon) with the online dot, the pin, the bold
// title, the "群" tag and the time on the first line, the grey preview and the unread pill on the second,
// and a divider from after the avatar. Reused for other conversations as the list scrolls.
class ImWorkspaceConversationRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 76;
    static constexpr int kAvatar = 56;

    ImWorkspaceConversationRow(std::function<void(const ImWorkspaceChatRowModel &)> onTap,
                               std::function<void(const ImWorkspaceChatRowModel &)> onLongPress,
                               QWidget *parent = nullptr);

    void setModel(const ImWorkspaceChatRowModel &model);
    const ImWorkspaceChatRowModel &model() const { return m_model; }
    QString timeLabel() const { return m_timeLabel; }
    design::NetworkImage *avatarImage() const { return m_image; }
    QWidget *onlineDot() const { return m_dot; }
    // The colour the time label is painted in: the accent with unread messages, grey without.
    QColor timeColor() const;
    // The unread pill's text size (12 for one digit, 11 above).
    int badgePixelSize() const;

    QSize sizeHint() const override { return QSize(320, kHeight); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return kHeight; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QRect avatarRect() const;
    bool showsPicture() const;

    std::function<void(const ImWorkspaceChatRowModel &)> m_onTap;
    std::function<void(const ImWorkspaceChatRowModel &)> m_onLongPress;
    ImWorkspaceChatRowModel m_model;
    QString m_timeLabel;
    design::NetworkImage *m_image;
    QWidget *m_dot;
    bool m_pressed = false;
    bool m_hovered = false;
};

} // namespace velmora::im
