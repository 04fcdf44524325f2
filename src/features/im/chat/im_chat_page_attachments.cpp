// The composer's tools of ImChatPage besides the text: the attachment sheet with its senders and the
// call start, the contact-card sheet, hold-to-talk and the progress of a large upload. The session's
// uploads and calls do the work; the page asks, paints and shows the notices while it is still shown.

#include "features/im/chat/im_chat_page.h"

#include "features/im/chat/im_attachment_sheet.h"
#include "features/im/chat/im_chat_composer.h"
#include "features/im/chat/im_chat_session.h"
#include "features/im/chat/im_chat_voice_hold.h"
#include "features/im/chat/im_contact_card_sheet.h"
#include "features/im/screens/im_group_call_member_picker.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/page.h"
#include "design_system/components/spinner.h"
#include "design_system/components/styled_label.h"
#include "screen_kit/notices.h"
#include "screen_kit/push_location.h"

#include <QPointer>

namespace velmora::im {

// Control waits twice here: once for the choice and once for the sending, call or card sheet it
// starts. The guard is checked between the two because every branch reads members. After the
// second wait no branch touches the page again, so no further check is needed.
QCoro::Task<> ImChatPage::_openAttachmentSheet()
{
    const auto self = navigation::ownerGuard(this);
    auto choosing = showImAttachmentSheet(this);
    const std::optional<ImAttachmentChoice> choice = co_await choosing;
    if (!choice || !self)
        co_return;
    switch (*choice) {
    case ImAttachmentChoice::gallery:
        {
        // The send is called before noticeAfter begins; noticeAfter only waits for its result and
        // shows the text that comes back.
        auto sending = noticeAfter(m_session->uploads()->sendPickedImage(ImImageSource::gallery));
        co_await sending;
    }
        break;
    case ImAttachmentChoice::camera:
        {
        auto sending = noticeAfter(m_session->uploads()->sendPickedImage(ImImageSource::camera));
        co_await sending;
    }
        break;
    case ImAttachmentChoice::videoCall:
        {
        auto running = _startImRtcCall(true);
        co_await running;
    }
        break;
    case ImAttachmentChoice::voiceCall:
        {
        auto running = _startImRtcCall(false);
        co_await running;
    }
        break;
    case ImAttachmentChoice::video:
        {
        auto sending = noticeAfter(m_session->uploads()->sendPickedVideo());
        co_await sending;
    }
        break;
    case ImAttachmentChoice::document:
        {
        auto sending = noticeAfter(m_session->uploads()->sendPickedFile());
        co_await sending;
    }
        break;
    case ImAttachmentChoice::location:
        // Unlike the other sends, this one is neither awaited nor followed by a notice.
        m_session->uploads()->sendDemoLocation();
        break;
    case ImAttachmentChoice::contactCard:
        {
        auto running = _showShareContactCardSheet();
        co_await running;
    }
        break;
    }
}

// The awaited string is the notice itself, and an empty one means there is nothing to tell. If the
// page goes away during the wait, the notice is dropped.
QCoro::Task<> ImChatPage::noticeAfter(QCoro::Task<QString> sending)
{
    const auto self = navigation::ownerGuard(this);
    const QString notice = co_await sending;
    if (!notice.isEmpty() && self)
        kit::showPlainNotice(self.get(), notice);
}

QCoro::Task<> ImChatPage::_showShareContactCardSheet()
{
    // Both conditions are checked before any sheet appears: an id below 1 gives the card no
    // conversation to go to.
    if (m_session->conversationId() < 1 || !isOpen())
        co_return;
    const auto self = navigation::ownerGuard(this);
    const ImContactCardChoice choice = m_session->uploads()->contactCardChoice();
    // Either a notice explains why there is nothing to choose from, or the friends fill the sheet.
    // Nothing has been awaited yet, so `this` can be used without the guard.
    if (!choice.notice.isEmpty()) {
        kit::showPlainNotice(this, choice.notice);
        co_return;
    }
    auto choosing = showImContactCardSheet(this, choice.friends);
    const std::optional<ImFriend> chosen = co_await choosing;
    if (chosen && self)
        m_session->uploads()->sendContactCard(*chosen);
}

// The session runs the call start and asks back through pickMembers when it needs members. The
// result holds a call to open, a notice, or neither, in which case nothing happens.
QCoro::Task<> ImChatPage::_startImRtcCall(bool isVideo)
{
    const auto self = navigation::ownerGuard(this);
    state::ProviderContainer &container = scope().container();
    // A lambda coroutine reads its captures from the lambda object, not from its own frame.
    // Keeping it as a named local holds that object in this frame while startCall is awaited.
    const auto pickMembers = [self, &container](qint64 conversationId, qint64 me) -> QCoro::Task<std::optional<QList<qint64>>> {
        // With the page gone there is no parent for the sheet, so the answer is the empty
        // optional, not an empty list.
        if (!self)
            co_return std::nullopt;
        auto picking = showImGroupCallMemberPickerSheet(self.get(), container, conversationId, me, QStringLiteral("选择要邀请的成员"));
        co_return co_await picking;
    };
    auto starting = m_session->calls()->startCall(isVideo, pickMembers);
    const ImChatCallStart start = co_await starting;
    if (!self)
        co_return;
    // A call takes precedence: a notice that comes with one is not shown.
    if (start.call)
        kit::pushLocation(this, QStringLiteral("/im/rtc-call"), *start.call);
    else if (!start.notice.isEmpty())
        kit::showPlainNotice(this, start.notice);
}

// The composer stays active in every phase but idle, while the overlay needs the recording phase
// and an open page. A phase that is neither idle nor recording therefore hides the overlay and
// leaves the composer active.
void ImChatPage::paintVoiceHold()
{
    const ImVoiceHoldPhase phase = m_session->uploads()->voiceHold()->phase();
    m_composer->setVoiceActive(phase != ImVoiceHoldPhase::idle);
    if (phase == ImVoiceHoldPhase::recording && isOpen()) {
        // Placed before it is shown, so it does not appear at an earlier size; raise() then puts
        // it above its sibling widgets.
        placeVoiceOverlay();
        m_voiceOverlay->show();
        m_voiceOverlay->raise();
    } else {
        m_voiceOverlay->hide();
    }
}

void ImChatPage::placeVoiceOverlay()
{
    // Over the messages and the composer; the header stays uncovered.
    const int top = m_body->geometry().top();
    // With a page 800 high and the body starting at 56, the overlay gets y 56 and height 744. The
    // numbers are taken once per call, so a change of size needs another call.
    m_voiceOverlay->setGeometry(0, top, width(), height() - top);
}

// An empty name means no upload is running. The label then gets a text without a name, but the
// strip is hidden in the same call, so it is not seen.
void ImChatPage::paintUploadProgress()
{
    const QString name = m_session->uploads()->uploadingName();
    if (auto *label = m_uploadStrip->findChild<design::StyledLabel *>())
        label->setText(QStringLiteral("正在上传 %1…").arg(name));
    m_uploadStrip->setVisible(!name.isEmpty());
}

} // namespace velmora::im
