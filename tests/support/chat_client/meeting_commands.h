#pragma once

// The meeting media commands of the chat client process (main.cpp lists them): a meeting peer on a
// call's SFU session in this process, as the meeting controller makes one, and what it receives.

#include <QCoro/QCoroTask>
#include <QString>

namespace velmora::testing {

class ChatClient;

// Runs `command` when it is a meeting command; false when it is not one. Throws std::runtime_error on
// failure.
QCoro::Task<bool> runMeetingCommand(ChatClient &client, QString command, QString argument);

} // namespace velmora::testing
