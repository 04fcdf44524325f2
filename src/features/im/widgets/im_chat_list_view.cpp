/*
 * Shows chat row models through a virtualised list and reports taps by row key. setRows turns each
 * model into a list entry of key, widget kind, revision and height, and keeps the models in the
 * row factory. The factory builds a widget for a kind and fills it from the model at the same
 * index, so models and list entries must be replaced together. Audio playback is outside the
 * models: it is read through a callback on each bind and on refreshAudioTile.
 */
#include "features/im/widgets/im_chat_list_view.h"

#include "design_system/components/virtual_list_view.h"
#include "features/im/widgets/im_chat_notice_rows.h"
#include "features/im/widgets/im_message_row.h"

namespace velmora::im {

class ImChatListView::Rows : public design::VirtualListRowFactory
{
public:
    explicit Rows(ImChatListView *view)
        : m_view(view)
    {
    }

    QWidget *createRow(int kind) override
    {
        ImChatListView *view = m_view;
        if (kind < int(ImChatRowKind::message)) {
            auto *row = new ImChatNoticeRow(ImChatRowKind(kind));
            // The key is read when the signal fires, not captured here, because a reused widget
            // may by then be bound to another model.
            QObject::connect(row, &ImChatNoticeRow::tapped, view, [view, row] { Q_EMIT view->rowTapped(row->model().key); });
            QObject::connect(row, &ImChatNoticeRow::actionsRequested, view,
                             [view, row](QPoint at) { Q_EMIT view->rowActionsRequested(row->model().key, at); });
            return row;
        }
        // Undoes the offset of imChatRowWidgetKind: kind 20 gives body 4, which is audio.
        auto *row = new ImMessageRow(ImBubbleBodyKind(kind - 16));
        QObject::connect(row, &ImMessageRow::tapped, view, [view, row] { Q_EMIT view->rowTapped(row->model().key); });
        QObject::connect(row, &ImMessageRow::joinTapped, view, [view, row] { Q_EMIT view->joinMeetingTapped(row->model().key); });
        QObject::connect(row, &ImMessageRow::actionsRequested, view,
                         [view, row](QPoint at) { Q_EMIT view->rowActionsRequested(row->model().key, at); });
        return row;
    }

    void bindRow(QWidget *widget, int index) override
    {
        const ImChatRow &model = models[index];
        if (auto *row = qobject_cast<ImMessageRow *>(widget)) {
            row->bind(model);
            // Playback is not part of the model, so a widget taken over from another voice message
            // would keep that one's state without this.
            applyAudioState(row);
        }
        else if (auto *notice = qobject_cast<ImChatNoticeRow *>(widget))
            notice->bind(model);
    }

    void applyAudioState(ImMessageRow *row) const
    {
        auto *tile = qobject_cast<ImAudioMessageTile *>(row->body());
        if (!tile || !audioState)
            return;
        const ImAudioTileState state = audioState(tile->key());
        tile->setPlayback(state.playback, state.positionMs, state.playerDurationMs);
    }

    QList<ImChatRow> models;
    std::function<ImAudioTileState(const QString &key)> audioState;

private:
    ImChatListView *m_view;
};

ImChatListView::ImChatListView(QWidget *parent)
    : QWidget(parent)
    , m_rows(std::make_unique<Rows>(this))
    , m_list(new design::VirtualListView(m_rows.get(), this))
{
    m_list->setPadding(8, 8);
}

// As a child widget, m_list would otherwise be deleted by the QWidget destructor, after the member
// m_rows is already gone.
ImChatListView::~ImChatListView()
{
    delete m_list; // its rows call back into m_rows while they go
}

void ImChatListView::setRows(QList<ImChatRow> rows)
{
    QList<design::VirtualListRow> listRows;
    listRows.reserve(rows.size());
    for (const ImChatRow &model : std::as_const(rows)) // the caller's copy stays shared
        listRows.append({model.key, imChatRowWidgetKind(model), imChatRowRevision(model), model.estimatedHeight});
    // The move comes after the loop that reads the rows, and before the list gets its entries, so
    // that a bind during that call finds the new models.
    m_rows->models = std::move(rows);
    m_list->setRows(std::move(listRows));
}

const QList<ImChatRow> &ImChatListView::rows() const { return m_rows->models; }

QWidget *ImChatListView::rowWidget(int index) const { return m_list->rowWidget(index); }

void ImChatListView::setAudioStateSource(std::function<ImAudioTileState(const QString &key)> source)
{
    // Tiles already built are not updated here; they ask the new source at their next bind or
    // refreshAudioTile.
    m_rows->audioState = std::move(source);
}

void ImChatListView::refreshAudioTile(const QString &key)
{
    const QList<ImChatRow> &models = m_rows->models;
    for (int index = 0; index < models.size(); ++index) {
        if (models[index].body != ImBubbleBodyKind::audio || models[index].audioKey != key)
            continue;
        // A row without a widget gives null and is skipped; bindRow applies its state once it is
        // built.
        if (auto *row = qobject_cast<ImMessageRow *>(m_list->rowWidget(index)))
            m_rows->applyAudioState(row);
    }
}

void ImChatListView::resizeEvent(QResizeEvent *) { m_list->setGeometry(rect()); }

} // namespace velmora::im
