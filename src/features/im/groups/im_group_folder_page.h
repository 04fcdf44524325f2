#pragma once

#include "core/navigation/page.h"
#include "core/state/async_value.h"
#include "features/im/data/im_message.h"
#include "features/im/data/im_messages_page.h"

#include <QList>
#include <QString>

class QVBoxLayout;

namespace velmora::design {
class AppTopBar;
class StyledLabel;
} // namespace velmora::design

namespace velmora::im {

// One file of the group folder, as a row shows it.
struct ImGroupFolderItem
{
    qint64 messageId = 0;
    QString name;         // the file's name, "文件" when the content names none
    bool hasLink = false; // the content carries a link; a row without one does not react to taps
    QString url;          // the link made absolute; empty when it is no http or https link
    QString meta;         // "<MM/dd HH:mm> · 成员 #<sender>", or "成员 #<sender>" without a time

    friend bool operator==(const ImGroupFolderItem &, const ImGroupFolderItem &) = default;
};

// The file messages among `messages` (content type "file" in any case), newest first (by creation
// time, then by id).
QList<ImGroupFolderItem> imGroupFolderItems(const QList<ImMessage> &messages);

// "/im/chat/:conversationId/group-manage/folder": the files shared in the group's current message page,
// newest first. The page has no state of its own: it is painted again whenever the conversation's
// messages change. A tap opens a file's link outside the client; only http and https links are handed
// over, anything else says "无法打开该链接".
class ImGroupFolderPage : public navigation::Page
{
    Q_OBJECT
public:
    ImGroupFolderPage(state::ProviderContainer &container, QString conversationId, QString title,
                      QWidget *parent = nullptr);

private:
    void showMessages(const state::AsyncValue<ImMessagesPage> &page);
    QWidget *buildList(const QList<ImGroupFolderItem> &items);
    void open(const QString &url);
    // The route's conversation id; 0 when it is not a number above 0.
    qint64 _convId() const { return m_convId; }

    state::ProviderContainer &m_container;
    qint64 m_convId = 0;
    QString m_title;

    design::AppTopBar *m_bar = nullptr;
    design::StyledLabel *m_count = nullptr; // below the title, from the first load on
    QVBoxLayout *m_body = nullptr;
    QWidget *m_shown = nullptr;
};

} // namespace velmora::im
