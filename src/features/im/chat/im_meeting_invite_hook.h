#pragma once

// What the conversation screen asks of meetings, which it does not include: whether a message text holds
// a meeting invite link, and opening that invitation. The app installs the meeting feature's answers
// where it is put together; while the hook is empty (a chat on its own, in tests), no text offers a join
// button.

#include "core/state/providers.h"

#include <QString>

#include <functional>

class QWidget;

namespace velmora::im {

struct ImMeetingInviteHook
{
    // Whether `text` holds a meeting invite link.
    std::function<bool(const QString &text)> holdsInvite;
    // Opens the invite landing of the first link in `text`, with the meeting password written beside
    // it, over the page of `context`.
    std::function<void(QWidget *context, const QString &text)> openInvite;
};

extern const state::StateProvider<ImMeetingInviteHook> imMeetingInviteHookProvider;

} // namespace velmora::im
