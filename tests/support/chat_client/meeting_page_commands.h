#pragma once

// The commands of the chat client process that take part in a meeting as a person does, through the
// meeting's own pages (main.cpp lists them): the hub, the invite link, the password dialog, the consent,
// the in-meeting page and its sheets, and the ended page. What they read back comes from those pages and
// the in-meeting controller behind them.

#include <QCoro/QCoroTask>
#include <QString>

namespace velmora::testing {

class ChatClient;

// Runs `command` when it is one of these; false when it is not. Throws std::runtime_error on failure.
QCoro::Task<bool> runMeetingPageCommand(ChatClient &client, QString command, QString argument);

// A button of the meeting's control bar ("mic", "video", "share", "members", "chat", "more", "leave"): the
// controls sheet is expanded from its peek bar first when it has collapsed, as a person would.
QCoro::Task<> clickControl(ChatClient &client, QString control);

} // namespace velmora::testing
