#pragma once

#include "design_system/utils/icons.h"
#include "features/workspace/kit/text_pair.h"
#include "features/workspace/kit/workspace_card.h"

#include <QColor>
#include <QList>

namespace velmora::workspace {

// One notification of the message centre: fixed content, shown on the "all" tab and on one other.
struct MessageCenterNotice
{
    design::Icon icon;
    QColor color;
    TextPair title;
    TextPair body;
    TextPair time;
    bool unread;
    int tab;          // the tab besides "all" (1 to 3)
    QString location; // pushed on a tap; empty: the demonstration notice with the title
};

// The message centre's tabs and notifications, in order.
QList<TextPair> messageCenterTabs();
const QList<MessageCenterNotice> &messageCenterNotices();
// The notifications listed on `tab` (0 is "all"), in order.
QList<MessageCenterNotice> messageCenterNoticesOn(int tab);

// A red dot `diameter` across, with a ring of `ring` in the surface colour drawn inside that size.
class NoticeDot : public QWidget
{
    Q_OBJECT
public:
    NoticeDot(int diameter, int ring, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_ring;
};

// A notification's card: the round icon avatar (with the unread dot on its top-right corner), the title
// with the time at its right, and the body under them. The whole card is one tap target.
class MessageCard : public WorkspaceCard
{
    Q_OBJECT
public:
    MessageCard(const MessageCenterNotice &notice, std::function<void()> onTap, QWidget *parent = nullptr);

    bool showsUnreadDot() const { return m_dot != nullptr; }

private:
    NoticeDot *m_dot = nullptr;
};

} // namespace velmora::workspace
