#pragma once

// The call commands of the chat client process (main.cpp lists them): placing a call as the chat screen
// does, taking an offered call as the incoming-call panel does, and reading the call page.

#include <QCoro/QCoroTask>
#include <QString>

namespace velmora::testing {

class ChatClient;

// Runs `command` when it is a call command; false when it is not one. Throws std::runtime_error on
// failure.
QCoro::Task<bool> runCallCommand(ChatClient &client, QString command, QString argument);

} // namespace velmora::testing
