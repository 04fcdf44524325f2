#pragma once

// A velmora_chat_client process (main.cpp) as tests and benchmarks drive it: started on a profile
// folder against the test service, commands written to it one line at a time, the replies read back,
// killed with SIGKILL when a test asks. Once it has ended, how it ended is checked: a crash nobody
// asked for, a non-zero exit status or a sanitizer report on its standard error is a problem.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QProcess;
class QTemporaryFile;

namespace velmora::testing {

struct ChatClientProcessOptions
{
    QString profileDir;
    QString serviceUrl;
    QString user;
    QString password;
    QString open;             // a location to open before "ready"
    bool manualClock = false; // time moves on "advance" only
    // Set in the client's environment over this process's (its devices: VELMORA_MICROPHONE=sine, ...). A seeded
    // person's tone has a pitch of its own unless it sets VELMORA_MICROPHONE_PITCH.
    QMap<QString, QString> environment;
    // Told of each problem once the process has ended (tests fail on it); printed when not set.
    std::function<void(const std::string &problem)> reportProblem;
};

// One row of the open chat as the client printed it.
struct ChatRowLine
{
    QString kind;
    QString text;
    bool mine = false;
    bool pending = false;
    bool failed = false;
};

// One stored outbox entry as the client printed it.
struct OutboxLine
{
    QString status;
    int retries = 0;
    std::optional<qint64> secondsToRetry;
    QString text;
};

class ChatClientProcess
{
public:
    explicit ChatClientProcess(ChatClientProcessOptions options);
    ~ChatClientProcess(); // quits the client (a problem when it does not go), then checks how it ended

    // Starts the client and waits for "ready"; throws std::runtime_error with its output otherwise.
    void start(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Runs one command and gives its data lines; throws std::runtime_error on "error" or a time-out.
    QStringList run(const QString &command, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Writes a command without waiting; its reply is taken by finish() or counted by completedCount().
    void post(const QString &command);
    // Waits for the replies of the earliest posted command, as run() does.
    QStringList finish(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // How many posted commands have replied so far (reads what has arrived).
    int completedCount();
    // Ends the process with SIGKILL, wherever it is.
    void kill();
    bool isRunning() const;
    // The client's process id while it runs (benchmarks read what it spends), else 0.
    qint64 processId() const;
    // The lines of its log (its standard error) so far in this run, which contain `text`.
    QStringList logLinesWith(const QString &text) const;

    // The commands of main.cpp, their answers read.
    std::int64_t send(const QString &text); // the monotonic time of the key press
    std::int64_t sendUntilShown(const QString &text); // the monotonic time the row showed
    QList<ChatRowLine> rows();
    std::int64_t awaitRow(const QString &text); // the monotonic time the row was first seen
    qint64 unread(qint64 conversationId);
    QString preview(qint64 conversationId);
    QList<OutboxLine> outbox(qint64 conversationId);
    void advance(std::chrono::milliseconds by);

private:
    // Reports what went wrong with the process that has just ended; its standard error goes to ours.
    void checkEnd();
    void report(const std::string &problem) const;
    void readAvailable();
    bool waitForLine(std::chrono::steady_clock::time_point deadline);
    QString describe() const;

    ChatClientProcessOptions m_options;
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QTemporaryFile> m_errorOutput; // the process's standard error
    bool m_killed = false;
    bool m_checked = true; // nothing to check before the first start
    QStringList m_lines;     // read and not yet taken
    int m_posted = 0;        // commands written
    int m_taken = 0;         // replies taken by finish()
    int m_completed = 0;     // "ok" or "error" lines read
    QStringList m_log;       // the last lines read, for failure messages
};

} // namespace velmora::testing
