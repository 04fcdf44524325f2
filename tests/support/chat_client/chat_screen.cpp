/*
 * Drives an open chat page with synthesized key and input-method events and reads back the rows
 * its message list holds. Both send paths wait for an editable composer, type the text and press
 * Return; they differ in what they wait for next, an emptied composer or a matching message row.
 * Widgets are looked up anew on each call, so only the page pointer is kept. The coroutines go on
 * using this object after they suspend, so it must outlive them.
 */
#include "chat_screen.h"

#include "event_loop_waits.h"

#include "core/navigation/page.h"
#include "features/im/widgets/im_chat_list_view.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QPointer>
#include <QTest>
#include <QVariant>

#include <stdexcept>

using namespace std::chrono_literals;

namespace velmora::testing {
namespace {

QString kindName(im::ImChatRowKind kind)
{
    switch (kind) {
    case im::ImChatRowKind::time: return QStringLiteral("time");
    case im::ImChatRowKind::groupCall: return QStringLiteral("group-call");
    case im::ImChatRowKind::systemLine: return QStringLiteral("system");
    case im::ImChatRowKind::message: return QStringLiteral("message");
    }
    return QString();
}

// Types `text` into `input`: printable ASCII key by key, everything else (Chinese, emoji) committed
// as an input method commits it.
void typeInto(QWidget *input, const QString &text)
{
    // Gathers a run of characters outside printable ASCII, so that both halves of an emoji's
    // surrogate pair go out in one commit. "hi你好!" becomes the keys h and i, one commit of "你好",
    // then the key "!". A line break is gathered too, and so never pressed as Return.
    QString composed;
    const auto commit = [&] {
        if (composed.isEmpty())
            return;
        QInputMethodEvent event;
        event.setCommitString(composed);
        QCoreApplication::sendEvent(input, &event);
        composed.clear();
    };
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f) {
            commit();
            QTest::keyClick(input, char(c.unicode()));
        } else {
            composed += c;
        }
    }
    // Sends a run that ends the text, which no later key would flush.
    commit();
}

} // namespace

ChatScreen::ChatScreen(navigation::Page *page)
    : m_page(page)
{
}

bool ChatScreen::isChat() const
{
    return m_page && m_page->property("routeName").toString() == u"imChat";
}

QWidget *ChatScreen::composer() const
{
    return m_page ? m_page->findChild<QWidget *>(QStringLiteral("imChatComposer")) : nullptr;
}

bool ChatScreen::composerTakesInput() const
{
    QWidget *input = composer();
    // An input without a "readOnly" property yields an invalid variant, which reads as false and
    // counts as editable.
    return input && input->isEnabled() && input->isVisible() && !input->property("readOnly").toBool();
}

QString ChatScreen::composerText() const
{
    QWidget *input = composer();
    if (!input)
        return QString();
    // A multi-line input names its text "plainText", a one-line input "text".
    const QVariant plain = input->property("plainText");
    // Validity tells whether the property exists, so an empty "plainText" is still taken as the
    // answer.
    return plain.isValid() ? plain.toString() : input->property("text").toString();
}

QList<ShownChatRow> ChatScreen::rows() const
{
    QList<ShownChatRow> shown;
    auto *list = m_page ? m_page->findChild<im::ImChatListView *>() : nullptr;
    if (!list)
        return shown;
    for (const im::ImChatRow &model : list->rows()) {
        ShownChatRow row;
        row.key = model.key;
        row.kind = kindName(model.kind);
        row.text = model.text;
        row.mine = model.mine;
        row.pending = model.pending;
        row.failed = model.failed;
        row.localReplay = model.localReplay;
        shown.append(row);
    }
    return shown;
}

bool ChatScreen::showsRow(const QString &text) const
{
    auto *list = m_page ? m_page->findChild<im::ImChatListView *>() : nullptr;
    if (!list)
        return false;
    const QList<im::ImChatRow> &models = list->rows();
    return std::any_of(models.begin(), models.end(), [&](const im::ImChatRow &model) {
        return model.kind == im::ImChatRowKind::message && model.text == text;
    });
}

QCoro::Task<std::int64_t> ChatScreen::sendUntilShown(QString text)
{
    // Turns null if the page is destroyed during a wait; the conditions test it first, so they
    // never reach through the raw m_page after that.
    QPointer<navigation::Page> page(m_page);
    auto ready = waitUntil([this, page] { return page && composerTakesInput(); }, 20s);
    // The result is empty on timeout and also once endAllWaits() has run, so quitting unwinds
    // through this throw.
    if (!co_await std::move(ready))
        throw std::runtime_error("the composer does not take input");
    QWidget *input = composer();
    input->setFocus(Qt::OtherFocusReason);
    typeInto(input, text);
    QTest::keyClick(input, Qt::Key_Return);
    // The match is on the whole text, and an equal message already listed satisfies it at once, so
    // the text should be new to the chat.
    auto shown = waitUntil([this, page, text] { return page && showsRow(text); }, 20s);
    const std::optional<std::int64_t> at = co_await std::move(shown);
    if (!at)
        throw std::runtime_error("the message never showed");
    co_return *at;
}

QCoro::Task<std::int64_t> ChatScreen::send(QString text)
{
    QPointer<navigation::Page> page(m_page);
    auto ready = waitUntil([this, page] { return page && composerTakesInput(); }, 20s);
    if (!co_await std::move(ready))
        throw std::runtime_error("the composer does not take input");
    QWidget *input = composer();
    input->setFocus(Qt::OtherFocusReason);
    typeInto(input, text);
    // Taken before the key press because keyClick() handles the event before it returns, and that
    // work belongs to the measured time.
    const std::int64_t pressedAt = monotonicNs();
    QTest::keyClick(input, Qt::Key_Return);
    auto taken = waitUntil([this, page] { return page && composerText().isEmpty(); }, 20s);
    if (!co_await std::move(taken))
        throw std::runtime_error("the composer kept the text");
    co_return pressedAt;
}

} // namespace velmora::testing
