#pragma once

// The screen-share commands of the chat client process (main.cpp lists them): a source picked in the
// open source picker as a person picks it, and what the presenter's picture shows on the meeting page.

#include <QCoro/QCoroTask>
#include <QString>

namespace velmora::testing {

class ChatClient;

// Runs `command` when it is a share command; false when it is not one. Throws std::runtime_error on
// failure.
QCoro::Task<bool> runShareCommand(ChatClient &client, QString command, QString argument);

} // namespace velmora::testing
