#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace velmora::testing {

class ChatClient;

// A command's number argument; throws std::runtime_error when the text is not a number.
qint64 commandNumber(const QString &text);

// Reads one command per line from standard input and runs them in order against the client; each
// command prints its data lines, then "ok" or "error <why>" (see main.cpp). The end of the input,
// "quit" and "exit" end the loop: the commands not begun are dropped, the one under way has its waits
// ended at once (endAllWaits) and unwinds, and only then does the event loop quit, so that no command is
// left half-way when the client goes.
class CommandLoop : public QObject
{
    Q_OBJECT
public:
    explicit CommandLoop(ChatClient &client, QObject *parent = nullptr);

    // Prints one line on standard output at once.
    static void print(const QString &line);

private:
    void readInput();
    // Ends the loop as above; the event loop then quits with `status` (the first one asked for).
    void end(int status);
    QCoro::Task<> drain();
    QCoro::Task<> run(QString command, QString argument);

    ChatClient &m_client;
    QSocketNotifier m_input;
    QByteArray m_buffer;
    QStringList m_queue;
    bool m_running = false;
    std::optional<int> m_endStatus; // set once the loop is ending
};

} // namespace velmora::testing
