#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

namespace velmora::testing {

class ChatClient;

// A command's number argument; throws std::runtime_error when the text is not a number.
qint64 commandNumber(const QString &text);

// Reads one command per line from standard input and runs them in order against the client; each
// command prints its data lines, then "ok" or "error <why>" (see main.cpp). The end of the input
// quits.
class CommandLoop : public QObject
{
    Q_OBJECT
public:
    explicit CommandLoop(ChatClient &client, QObject *parent = nullptr);

    // Prints one line on standard output at once.
    static void print(const QString &line);

private:
    void readInput();
    QCoro::Task<> drain();
    QCoro::Task<> run(QString command, QString argument);

    ChatClient &m_client;
    QSocketNotifier m_input;
    QByteArray m_buffer;
    QStringList m_queue;
    bool m_running = false;
};

} // namespace velmora::testing
