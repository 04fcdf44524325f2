#pragma once

#include "core/navigation/page.h"
#include "core/state/async_value.h"
#include "features/im/data/im_group_detail.h"
#include "features/im/data/im_messages_page.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <optional>

class QStackedWidget;

namespace velmora::design {
class AppTopBar;
class IconButton;
class StyledLabel;
}

namespace velmora::im {

class ImGroupAlbumView;
struct ImAlbumCell;

// "/im/chat/:conversationId/group-manage/album": the pictures and videos of the group's current message
// page, newest first, in a grid under the group's album cover. It has no store of its own: it follows
// the conversation's messages, the group and the signed-in profile, and shows them again whenever any of
// them changes. Only the group's owner is offered the "more" menu and the cover strip without a cover:
// upload a cover (a gallery picture made ready at 1920 pixels at most, JPEG quality 85, then set as the
// group's "album_cover_url") or clear it. While that runs a barrier blocks the whole page.
class ImGroupAlbumPage : public navigation::Page
{
    Q_OBJECT
public:
    ImGroupAlbumPage(state::ProviderContainer &container, QString conversationId, QString title,
                     QWidget *parent = nullptr);

    bool isBusy() const { return m_busy; }
    ImGroupAlbumView *albumView() const { return m_view; }
    // The owner's menu button ("albumMore"); hidden for everyone else.
    design::IconButton *moreButton() const { return m_more; }
    // "共 N 项 · <title>" once the messages are there; empty while loading or after a failure.
    QString countLine() const;

    bool takeBackAction() override { return m_busy; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showState();
    void setBusy(bool busy);
    QCoro::Task<> openMenu();
    QCoro::Task<> _pickAlbumCover();
    QCoro::Task<> _clearAlbumCover();
    void openCell(const ImAlbumCell &cell);

    state::ProviderContainer &m_container;
    QString m_conversationIdText;
    qint64 m_conversationId;
    QString m_title;
    QString m_baseUrl; // media paths live on the service the client talks to

    // What the page follows, as last told.
    state::AsyncValue<ImMessagesPage> m_messages = state::AsyncValue<ImMessagesPage>::loading();
    state::AsyncValue<std::optional<ImGroupDetail>> m_detail = state::AsyncValue<std::optional<ImGroupDetail>>::loading();
    qint64 m_myUserId = 0;

    bool m_busy = false;
    bool m_owner = false;
    QString m_rawCover;
    std::exception_ptr m_shownError; // the failure the error pane tells

    design::StyledLabel *m_subtitle = nullptr;
    design::IconButton *m_more = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_error = nullptr;
    ImGroupAlbumView *m_view = nullptr;
    QWidget *m_barrier = nullptr;
};

} // namespace velmora::im
