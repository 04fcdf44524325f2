#pragma once

// The call commands of the chat client process (main.cpp lists them): placing a call as the chat screen
// does, taking an offered call as the incoming-call panel does, and reading the call page.

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>

namespace velmora::testing {

class ChatClient;

// Runs `command` when it is a call command; false when it is not one. Throws std::runtime_error on
// failure.
QCoro::Task<bool> runCallCommand(ChatClient &client, QString command, QString argument);

// Before the client ends: a call still up is hung up as when its page goes (the other side hears the "bye"
// and the call log is written), and its hang-up runs to its end (at most `limit`) while the client is
// still there; then the call is let go of, so that nothing of it is left waiting when the process ends.
void endCallAtExit(std::chrono::milliseconds limit);

} // namespace velmora::testing
