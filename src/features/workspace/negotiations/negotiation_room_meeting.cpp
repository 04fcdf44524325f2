// The negotiation room's one real action: a meeting linked to the negotiation, created on the meeting
// service and opened in the pre-join screen.

#include "features/workspace/negotiations/negotiation_room_page.h"

#include "core/navigation/page.h"
#include "design_system/components/app_snack_bar.h"
#include "features/meeting/application/meeting_navigation.h"
#include "features/meeting/application/meeting_start_options.h"
#include "features/meeting/data/meeting_repository.h"
#include "screen_kit/failure_texts.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace velmora::workspace {

QCoro::Task<> NegotiationRoomPage::_openMeeting(meeting::MeetingCallMode mode)
{
    const auto self = navigation::ownerGuard(this);
    if (!self || !m_startOptions)
        co_return;
    state::ProviderContainer &container = m_container;
    auto asking = m_startOptions(this, container, TextPair(u"发起会议"_s, u"Start a meeting"_s).text());
    const std::optional<meeting::MeetingStartOptionsPayload> options = co_await asking;
    if (!self || !options)
        co_return;
    const QString password = meeting::meetingDefaultNumericPassword();
    const QString linkedTopic = TextPair(u"关联 · 磋商 "_s, u"Linked · negotiation "_s).text() + m_negotiationId;
    try {
        const meeting::MeetingRepository repository = container.read(meeting::meetingRepositoryProvider);
        auto creating = repository.createRoom(options->inviteIds, options->joinPolicy,
                                              meeting::meetingCallModeName(mode),
                                              password, linkedTopic, true);
        const meeting::MeetingRoom room = co_await creating;
        if (!self)
            co_return; // a room created by now is not joined
        const QString title = room.topic.trimmed().isEmpty() ? linkedTopic : room.topic;
        meeting::pushMeetingPrejoin(this, mode, room.roomCode, room.id, title, password);
    } catch (...) {
        // A refused request says why; a reply without a usable room says so in its own words.
        if (self)
            design::AppSnackBar::show(this, kit::shownFailureText(std::current_exception()));
    }
}

} // namespace velmora::workspace
