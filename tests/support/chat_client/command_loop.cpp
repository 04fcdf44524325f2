#include "command_loop.h"

#include "call_commands.h"
#include "meeting_commands.h"
#include "meeting_page_commands.h"
#include "played_audio.h"
#include "share_commands.h"

#include "chat_client.h"
#include "chat_screen.h"
#include "event_loop_waits.h"
#include "screen_actions.h"

#include "app/velmorax_app.h"
#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/navigation/app_router.h"
#include "core/navigation/page.h"
#include "core/state/provider_container.h"
#include "design_system/components/network_image.h"
#include "features/im/application/im_conversations_notifier.h"
#include "features/im/chat/im_chat_header.h"
#include "features/im/data/im_replay_store.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

using namespace std::chrono_literals;

namespace velmora::testing {
namespace {

// A failure of a command, printed as "error <why>".
struct CommandError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

QString flags(const ShownChatRow &row)
{
    QStringList set;
    if (row.mine)
        set << QStringLiteral("mine");
    if (row.pending)
        set << QStringLiteral("pending");
    if (row.failed)
        set << QStringLiteral("failed");
    if (row.localReplay)
        set << QStringLiteral("local");
    return set.isEmpty() ? QStringLiteral("-") : set.join(u',');
}

const char *stateName(design::NetworkImage::State state)
{
    switch (state) {
    case design::NetworkImage::State::empty: return "empty";
    case design::NetworkImage::State::loading: return "loading";
    case design::NetworkImage::State::loaded: return "loaded";
    case design::NetworkImage::State::failed: return "failed";
    }
    return "?";
}

// The pictures the page shows now (those with an address).
QList<design::NetworkImage *> shownImages(QWidget *page)
{
    QList<design::NetworkImage *> shown;
    if (!page)
        return shown;
    for (design::NetworkImage *image : page->findChildren<design::NetworkImage *>()) {
        if (image->isVisible() && !image->url().isEmpty())
            shown.append(image);
    }
    return shown;
}

} // namespace

qint64 commandNumber(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        throw CommandError("not a number: " + text.toStdString());
    return value;
}

CommandLoop::CommandLoop(ChatClient &client, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_input(STDIN_FILENO, QSocketNotifier::Read)
{
    connect(&m_input, &QSocketNotifier::activated, this, &CommandLoop::readInput);
}

void CommandLoop::print(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void CommandLoop::readInput()
{
    char chunk[4096];
    const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (count <= 0) {
        m_input.setEnabled(false);
        end(0);
        return;
    }
    if (m_endStatus)
        return; // what comes after "quit" or "exit" is not run
    m_buffer.append(chunk, count);
    for (qsizetype lineEnd = m_buffer.indexOf('\n'); lineEnd >= 0; lineEnd = m_buffer.indexOf('\n')) {
        m_queue.append(QString::fromUtf8(m_buffer.left(lineEnd)));
        m_buffer.remove(0, lineEnd + 1);
    }
    if (!m_running && !m_queue.isEmpty())
        async::fireAndForget(drain(), "chat-client");
}

void CommandLoop::end(int status)
{
    if (m_endStatus)
        return;
    m_endStatus = status;
    m_queue.clear();
    if (m_running)
        endAllWaits(); // drain() quits once the command under way has unwound
    else
        QCoreApplication::exit(status);
}

QCoro::Task<> CommandLoop::drain()
{
    const QPointer<CommandLoop> self(this);
    m_running = true;
    while (!m_queue.isEmpty()) {
        const QString line = m_queue.takeFirst();
        const qsizetype space = line.indexOf(u' ');
        const QString command = space < 0 ? line : line.left(space);
        const QString argument = space < 0 ? QString() : line.mid(space + 1);
        try {
            co_await run(command, argument);
            print(QStringLiteral("ok"));
        } catch (const std::exception &failure) {
            print(QStringLiteral("error ") + QString::fromStdString(failure.what()));
        }
        if (!self)
            co_return;
    }
    m_running = false;
    if (m_endStatus)
        QCoreApplication::exit(*m_endStatus);
}

QCoro::Task<> CommandLoop::run(QString command, QString argument)
{
    const QPointer<CommandLoop> self(this);
    if (command == u"open") {
        // Opens a location above the current page and waits until it is shown.
        async::fireAndForget(m_client.app()->router().push(argument), "chat-client");
        auto shown = waitUntil([this, argument] { return m_client.app()->router().currentLocation() == argument
                                                          && m_client.page(); }, 10s);
        if (!co_await std::move(shown))
            throw CommandError("did not open " + argument.toStdString());
    } else if (command == u"back") {
        if (!m_client.app()->router().pop())
            throw CommandError("nothing to go back from");
    } else if (command == u"location") {
        print(QStringLiteral("location ") + m_client.app()->router().currentLocation());
    } else if (command == u"await") {
        // Waits for a widget of the page on screen, by object name, to show and take input.
        co_await awaitOnScreen(m_client, argument);
    } else if (command == u"click") {
        co_await clickOnScreen(m_client, argument);
    } else if (command == u"fill") {
        // Replaces the text of a field of the page on screen: "fill NAME TEXT".
        const qsizetype space = argument.indexOf(u' ');
        const QString name = space < 0 ? argument : argument.left(space);
        const QString text = space < 0 ? QString() : argument.mid(space + 1);
        co_await fillOnScreen(m_client, name, text);
    } else if (command == u"send") {
        ChatScreen screen(m_client.page());
        if (!screen.isChat())
            throw CommandError("no chat is open");
        const std::int64_t pressedAt = co_await screen.send(argument);
        print(QStringLiteral("entered %1").arg(pressedAt));
    } else if (command == u"send-shown") {
        // Answers as soon as the row shows, before the send has gone any further.
        ChatScreen screen(m_client.page());
        if (!screen.isChat())
            throw CommandError("no chat is open");
        const std::int64_t shownAt = co_await screen.sendUntilShown(argument);
        print(QStringLiteral("shown %1").arg(shownAt));
    } else if (command == u"rows") {
        for (const ShownChatRow &row : ChatScreen(m_client.page()).rows())
            print(QStringLiteral("row\t%1\t%2\t%3").arg(row.kind, flags(row), escapedLine(row.text)));
    } else if (command == u"await-row") {
        // Waits for a message row with this text in the open chat.
        auto seen = waitUntil([this, argument] { return ChatScreen(m_client.page()).showsRow(argument); }, 10s);
        const std::optional<std::int64_t> at = co_await std::move(seen);
        if (!at)
            throw CommandError("no row " + argument.toStdString());
        print(QStringLiteral("seen %1").arg(*at));
    } else if (command == u"unread") {
        // The conversation list's row of a conversation, once the list has loaded with it.
        const qint64 id = commandNumber(argument);
        const auto row = [this, id]() -> std::optional<im::ImConversation> {
            const auto list = m_client.container().read(im::imConversationsProvider);
            if (!list.hasValue() || list.isLoading())
                return std::nullopt;
            for (const im::ImConversation &conversation : *list.value()) {
                if (conversation.id == id)
                    return conversation;
            }
            return std::nullopt;
        };
        // The row as the wait saw it: by the time this resumes, the list may be loading again.
        std::optional<im::ImConversation> found;
        auto listed = waitUntil([&row, &found] { return (found = row()).has_value(); }, 10s);
        if (!co_await std::move(listed))
            throw CommandError("the conversation list has no conversation " + argument.toStdString());
        print(QStringLiteral("unread %1").arg(found->unreadCount));
        print(QStringLiteral("preview %1").arg(escapedLine(found->lastMessage)));
    } else if (command == u"conversations") {
        // The ids of the conversation list once it has loaded, in its order.
        const auto loaded = [this] {
            const auto list = m_client.container().read(im::imConversationsProvider);
            return list.hasValue() && !list.isLoading();
        };
        auto settled = waitUntil(loaded, 10s);
        if (!co_await std::move(settled))
            throw CommandError("the conversation list did not load");
        if (!self)
            co_return;
        // The list is held here: a loop over a temporary's value would read it after it is gone.
        const auto list = m_client.container().read(im::imConversationsProvider);
        for (const im::ImConversation &conversation : *list.value())
            print(QStringLiteral("conversation %1").arg(conversation.id));
    } else if (command == u"images") {
        // Waits until some picture is shown and none is still on its way, then lists them.
        const auto settled = [this] {
            const QList<design::NetworkImage *> images = shownImages(m_client.page());
            return !images.isEmpty() && std::none_of(images.cbegin(), images.cend(), [](design::NetworkImage *image) {
                return image->state() == design::NetworkImage::State::loading
                       || image->state() == design::NetworkImage::State::empty;
            });
        };
        auto seen = waitUntil(settled, 10s);
        co_await std::move(seen);
        if (!self)
            co_return;
        for (design::NetworkImage *image : shownImages(m_client.page())) {
            print(QStringLiteral("image\t%1\t%2\t%3")
                      .arg(QLatin1String(stateName(image->state())))
                      .arg(image->image().isNull() ? 0 : 1)
                      .arg(image->url()));
        }
    } else if (command == u"header") {
        const auto *header = m_client.page() ? m_client.page()->findChild<im::ImChatHeader *>() : nullptr;
        if (!header)
            throw CommandError("no chat is open");
        print(QStringLiteral("title %1").arg(escapedLine(visibleText(header, QStringLiteral("imChatTitle")))));
        print(QStringLiteral("subtitle %1").arg(escapedLine(visibleText(header, QStringLiteral("imChatSubtitle")))));
    } else if (command == u"active") {
        const std::optional<qint64> active = m_client.container().read(im::imActiveConversationIdProvider);
        print(QStringLiteral("active %1").arg(active ? QString::number(*active) : QStringLiteral("none")));
    } else if (command == u"outbox") {
        // What the conversation's stored outbox holds, in order; the retry time relative to now.
        const im::ImReplayStore store(m_client.imLocalFolder(), m_client.myUserId());
        const qint64 now = async::timeSource().wallMs() / 1000;
        for (const im::ImPendingLocal &entry : store.loadPending(commandNumber(argument))) {
            print(QStringLiteral("entry\t%1\t%2\t%3\t%4")
                      .arg(entry.status)
                      .arg(entry.retryCount)
                      .arg(entry.nextRetryAt > 0 ? QString::number(entry.nextRetryAt - now) : QStringLiteral("-"))
                      .arg(escapedLine(entry.content)));
        }
    } else if (command == u"advance") {
        // Moves the manual clock on, then lets what that started run on.
        if (!m_client.clock())
            throw CommandError("the client runs on the system's clock");
        m_client.clock()->advance(std::chrono::milliseconds(commandNumber(argument)));
        co_await pause(0ms);
    } else if (command == u"idle") {
        // Lets the client run for a while on the real clock.
        co_await pause(std::chrono::milliseconds(commandNumber(argument)));
    } else if (command == u"window") {
        // window WxH: resizes the client's window (a stage with every tile in view).
        const QStringList sides = argument.split(u'x');
        if (sides.size() != 2)
            throw CommandError("window WxH");
        m_client.app()->window()->resize(int(commandNumber(sides[0])), int(commandNumber(sides[1])));
        co_await pause(0ms);
    } else if (command == u"played-peak") {
        // played-peak FROM TO: the loudest 10 ms frame the speaker played between these monotonic times (ns).
        const QStringList words = argument.split(u' ', Qt::SkipEmptyParts);
        if (words.size() != 2)
            throw CommandError("played-peak FROM TO");
        const PlayedPeak peak = PlayedAudio::instance().peak(commandNumber(words[0]), commandNumber(words[1]));
        print(QStringLiteral("peak %1").arg(peak.rms, 0, 'f', 1));
        print(QStringLiteral("frames %1").arg(peak.frames));
    } else if (command == u"quit") {
        end(0);
    } else if (command == u"exit") {
        // Ends with a status (the driver's own tests).
        end(int(commandNumber(argument)));
    } else if (command == u"stderr") {
        // Writes a line to standard error (the driver's own tests).
        const QByteArray line = argument.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    } else {
        // Each family of commands answers false for a command that is not its own.
        auto calling = runCallCommand(m_client, command, argument);
        if (co_await calling || !self)
            co_return;
        auto meeting = runMeetingCommand(m_client, command, argument);
        if (co_await meeting || !self)
            co_return;
        auto sharing = runShareCommand(m_client, command, argument);
        if (co_await sharing || !self)
            co_return;
        auto meetingPages = runMeetingPageCommand(m_client, command, argument);
        if (!co_await meetingPages)
            throw CommandError("unknown command " + command.toStdString());
    }
}

} // namespace velmora::testing
