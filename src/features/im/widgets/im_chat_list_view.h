#pragma once

#include "features/im/widgets/im_audio_message_tile.h"
#include "features/im/widgets/im_chat_row.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

namespace velmora::design {
class VirtualListView;
}

namespace velmora::im {

// The conversation's rows on the design system's virtualised list: the row widget of each kind, filled
// from its model, and what the user does with them reported by row key.
class ImChatListView : public QWidget
{
    Q_OBJECT
public:
    explicit ImChatListView(QWidget *parent = nullptr);
    ~ImChatListView() override;

    // Rows whose model did not change keep their widget untouched.
    void setRows(QList<ImChatRow> rows);
    const QList<ImChatRow> &rows() const;
    // The scrolling, following and pull-to-refresh of the list.
    design::VirtualListView *list() const { return m_list; }
    // The widget of the row at `index` (an ImMessageRow or an ImChatNoticeRow), or null when not built.
    QWidget *rowWidget(int index) const;

    // Where the voice messages' tiles read their playback, by row key; they show idle without one.
    void setAudioStateSource(std::function<ImAudioTileState(const QString &key)> source);
    // Shows the playback of the voice message `key` again, when its tile is built.
    void refreshAudioTile(const QString &key);

Q_SIGNALS:
    // A tap on a row's body: a picture, a video, a file, a location, a card, a group call, a voice message.
    void rowTapped(const QString &key);
    void joinMeetingTapped(const QString &key);
    // A long press or the context-menu click on a message or a system line.
    void rowActionsRequested(const QString &key, QPoint globalPos);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Rows;
    std::unique_ptr<Rows> m_rows;
    design::VirtualListView *m_list;
};

} // namespace velmora::im
