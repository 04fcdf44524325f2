#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>

class QWidget;

namespace velmora::navigation {
class Page;
}

namespace velmora::testing {

// One row of the open chat's message list as it is shown.
struct ShownChatRow
{
    QString key;
    QString kind; // "message", "time", "system" or "group-call"
    QString text;
    bool mine = false;
    bool pending = false;
    bool failed = false;
    bool localReplay = false;
};

// The chat screen as a user meets it, found by its widgets' object names: the composer, the send
// path behind Enter and the rows of the message list.
class ChatScreen
{
public:
    explicit ChatScreen(navigation::Page *page);

    bool isChat() const;
    QList<ShownChatRow> rows() const;
    bool showsRow(const QString &text) const;

    // Types `text` into the composer once it takes input and presses Enter, as a user does; completes
    // when the composer has taken the text (it is empty again) with the monotonic time of the key
    // press. Throws std::runtime_error when the composer never takes input or keeps the text.
    QCoro::Task<std::int64_t> send(QString text);
    // The same, but completes as soon as a message row with `text` shows (normally as pending), with
    // the monotonic time it was first seen: for killing the client right after.
    QCoro::Task<std::int64_t> sendUntilShown(QString text);

private:
    QWidget *composer() const;
    bool composerTakesInput() const;
    QString composerText() const;

    navigation::Page *m_page;
};

} // namespace velmora::testing
