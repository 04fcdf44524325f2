/*
 * Drives a chat client in a child process through a line protocol: a command goes to its standard
 * input, and the answer is any number of data lines closed by one "ok" or "error" line. Output
 * passes through readAvailable() into m_lines, from which start() and finish() take it. Replies
 * carry no id, so they are matched to commands by order alone, with m_posted and m_taken keeping
 * count. The typed calls at the end build a command, run it and parse its data lines. Each run's
 * end is checked once, by whichever of the destructor, kill() or the next start() comes to it
 * first.
 */
#include "chat_client_process.h"

#include "support/process_end.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryFile>

#include <cstdio>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace velmora::testing {
namespace {

// Scans left to right and consumes escapes in pairs, so two backslashes followed by "n" give a
// backslash and an "n", not a line break. A lone backslash at the very end is kept.
QString unescaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size()) {
            const QChar next = text[++i];
            out += next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The seeded person's synthetic tone at a pitch of its own, as scripts/run-client.sh gives it: a client's echo
// canceller removes from what it sends a tone of the pitch it plays.
QString tonePitchOf(const QString &user)
{
    static const QStringList people{u"alice"_s, u"bob"_s, u"carol"_s, u"dave"_s, u"erin"_s, u"frank"_s, u"grace"_s};
    const qsizetype index = people.indexOf(user);
    // Steps of 220 from 440: alice gets 440, carol (index 2) 880, grace (index 6) 1760. Anyone
    // else gets an empty string, and start() then leaves the variable alone.
    return index < 0 ? QString() : QString::number(440 + 220 * index);
}

bool isReply(const QString &line)
{
    return line == u"ok" || line.startsWith(u"error");
}

// The value of the one data line that starts with `prefix` and a space.
QString valueOf(const QStringList &lines, const QString &prefix)
{
    // The space is part of the match, so a longer word that begins with the prefix does not count:
    // "entered 1234" gives "1234" for "entered".
    for (const QString &line : lines) {
        if (line.startsWith(prefix + u' '))
            return line.mid(prefix.size() + 1);
    }
    throw std::runtime_error("no " + prefix.toStdString() + " line in " + lines.join(u" | ").toStdString());
}

} // namespace

ChatClientProcess::ChatClientProcess(ChatClientProcessOptions options)
    : m_options(std::move(options))
    , m_process(std::make_unique<QProcess>())
{
}

ChatClientProcess::~ChatClientProcess()
{
    if (isRunning()) {
        m_process->closeWriteChannel(); // the client quits at the end of its input
        // Generous: a client with a meeting up releases its media first (the window's close tasks, held
        // for at most their 15 s safety limit), and a sanitized client checks its memory for leaks on the
        // way out.
        if (!m_process->waitForFinished(60000)) {
            // Reported before kill(), because the kill is then marked as asked for and the refusal
            // to quit would otherwise go unmentioned.
            report("did not quit at the end of its input");
            kill();
        }
    }
    // Covers a client that ended by itself or has just quit; after kill() it does nothing, as the
    // check is already done.
    checkEnd();
}

void ChatClientProcess::report(const std::string &problem) const
{
    const std::string message = "chat client (" + m_options.user.toStdString() + "): " + problem;
    if (m_options.reportProblem)
        m_options.reportProblem(message);
    else
        std::fprintf(stderr, "%s\n", message.c_str());
}

// m_checked starts true and only start() clears it, so calls before the first run, during a run or
// after a finished check return at once.
void ChatClientProcess::checkEnd()
{
    if (m_checked || isRunning())
        return;
    m_checked = true;
    // The client's log goes where the test's goes, once it has ended.
    QByteArray errors;
    if (m_errorOutput) {
        QFile file(m_errorOutput->fileName());
        if (file.open(QIODevice::ReadOnly))
            errors = file.readAll();
    }
    std::fwrite(errors.constData(), 1, size_t(errors.size()), stderr);
    std::fflush(stderr);
    if (const std::optional<std::string> problem = processEndProblem(*m_process, errors, m_killed))
        report(*problem);
}

// Reads the file afresh at each call, so it works while the client is still writing. Before the
// first start() there is no file and the list is empty.
QStringList ChatClientProcess::logLinesWith(const QString &text) const
{
    QStringList lines;
    if (!m_errorOutput)
        return lines;
    QFile file(m_errorOutput->fileName());
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QString decoded = QString::fromUtf8(line);
        if (decoded.contains(text))
            lines.append(decoded);
    }
    return lines;
}

void ChatClientProcess::start(std::chrono::milliseconds timeout)
{
    QStringList arguments{QStringLiteral("--profile"), m_options.profileDir, QStringLiteral("--service"),
                          m_options.serviceUrl, QStringLiteral("--user"), m_options.user,
                          QStringLiteral("--password"), m_options.password};
    if (!m_options.open.isEmpty())
        arguments << QStringLiteral("--open") << m_options.open;
    if (m_options.manualClock)
        arguments << QStringLiteral("--manual-clock");
    // Has to come before m_errorOutput is replaced below, since the old temporary file, with the
    // earlier run's log, is removed along with its object.
    checkEnd(); // of an earlier run
    m_lines.clear();
    m_log.clear();
    m_posted = m_taken = m_completed = 0;
    m_killed = false;
    m_checked = false;
    // Standard error goes to a file, which a chatty client cannot fill up as it could a pipe.
    m_errorOutput = std::make_unique<QTemporaryFile>();
    // A QTemporaryFile has no name until it is opened, and the name is what the child process is
    // given.
    if (!m_errorOutput->open())
        throw std::runtime_error("no file for the chat client's standard error");
    m_process->setStandardErrorFile(m_errorOutput->fileName());
    // Later inserts win: the inherited environment first, then the person's pitch, then the
    // caller's own settings. For bob the pitch is 660 unless the options name another.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (const QString pitch = tonePitchOf(m_options.user); !pitch.isEmpty())
        environment.insert(u"VELMORA_MICROPHONE_PITCH"_s, pitch);
    for (auto it = m_options.environment.cbegin(); it != m_options.environment.cend(); ++it)
        environment.insert(it.key(), it.value());
    m_process->setProcessEnvironment(environment);
    m_process->start(QStringLiteral(VELMORA_CHAT_CLIENT_PATH), arguments);
    if (!m_process->waitForStarted(10000))
        throw std::runtime_error("the chat client did not start: " + m_process->errorString().toStdString());
    // Fixed once, so all lines before "ready" share one time limit. The launch above has 10 s of
    // its own on top of it.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (!m_lines.isEmpty()) {
            const QString line = m_lines.takeFirst();
            if (line == u"ready")
                return;
            if (line.startsWith(u"error"))
                throw std::runtime_error("the chat client failed to start: " + line.toStdString());
            // Other output before "ready" is dropped here, though m_log still has it for failure
            // messages.
            continue;
        }
        if (!waitForLine(deadline))
            throw std::runtime_error("the chat client was not ready in time: " + describe().toStdString());
    }
}

// The line break ends the command, so the command text must not contain one itself. m_posted goes
// up only after the write succeeded.
void ChatClientProcess::post(const QString &command)
{
    m_process->write(command.toUtf8() + '\n');
    // QProcess writes from its event notifier: without this the command would wait in its buffer until the
    // next wait on this process, and a wait on another client first would hold it back (a benchmark's
    // client would start to watch for a frame only after that frame came).
    if (!m_process->waitForBytesWritten(10000))
        throw std::runtime_error("the chat client took no command: " + describe().toStdString());
    ++m_posted;
}

// Replies come in the order of the posts: after two posts the first call gives the first command's
// data, the second call the second's, and a third throws std::logic_error without waiting.
QStringList ChatClientProcess::finish(std::chrono::milliseconds timeout)
{
    if (m_taken >= m_posted)
        throw std::logic_error("no command is waiting for its reply");
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    QStringList data;
    while (true) {
        while (!m_lines.isEmpty()) {
            const QString line = m_lines.takeFirst();
            if (!isReply(line)) {
                data.append(line);
                continue;
            }
            // Counted before the throw, so an "error" uses up its command's turn and the next
            // finish() gets the following reply.
            ++m_taken;
            if (line != u"ok")
                throw std::runtime_error("chat client (" + m_options.user.toStdString() + "): " + line.toStdString());
            return data;
        }
        if (!waitForLine(deadline))
            throw std::runtime_error("the chat client did not answer in time: " + describe().toStdString());
    }
}

// finish() takes the earliest reply still due, so replies to commands posted before must have been
// taken first, or this returns one of theirs.
QStringList ChatClientProcess::run(const QString &command, std::chrono::milliseconds timeout)
{
    post(command);
    return finish(timeout);
}

// Counts "ok" and "error" alike and leaves the lines in m_lines, so finish() can still take them
// afterwards.
int ChatClientProcess::completedCount()
{
    // QProcess reads the pipe only from the event loop or inside a wait: take what is there now.
    while (isRunning() && m_process->waitForReadyRead(0)) {
    }
    readAvailable();
    return m_completed;
}

void ChatClientProcess::kill()
{
    if (!isRunning())
        return;
    // Set before the signal so that checkEnd() already knows this end was asked for.
    m_killed = true;
    m_process->kill(); // SIGKILL
    // checkEnd() skips a process that is still running, so the end has to be waited for first.
    m_process->waitForFinished(10000);
    checkEnd();
}

// A process that is still starting counts as running.
bool ChatClientProcess::isRunning() const
{
    return m_process->state() != QProcess::NotRunning;
}

qint64 ChatClientProcess::processId() const
{
    return isRunning() ? m_process->processId() : 0;
}

void ChatClientProcess::readAvailable()
{
    // Takes whole lines only; the beginning of a line stays in QProcess's buffer until its line
    // break arrives.
    while (m_process->canReadLine()) {
        QString line = QString::fromUtf8(m_process->readLine());
        line.chop(1);
        if (isReply(line))
            ++m_completed;
        m_lines.append(line);
        m_log.append(line);
        // Keeps the newest 20 lines, including those already taken from m_lines.
        if (m_log.size() > 20)
            m_log.removeFirst();
    }
}

// True once m_lines has grown, false at the deadline or when the client has ended. Output is read
// before either is tested, so the last lines of a client that has just ended still count.
bool ChatClientProcess::waitForLine(std::chrono::steady_clock::time_point deadline)
{
    const qsizetype before = m_lines.size();
    readAvailable();
    while (m_lines.size() == before) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !isRunning())
            return false;
        // Waits in slices of at most a second: with 2500 ms left and no output, 1000, 1000 and
        // then about 500.
        m_process->waitForReadyRead(int(std::min<qint64>(left.count(), 1000)));
        readAvailable();
    }
    return true;
}

QString ChatClientProcess::describe() const
{
    // The three values go in with a single arg() call, so a "%1" in the client's output is not
    // taken for a placeholder.
    return QStringLiteral("%1 (%2), last lines: %3")
        .arg(m_options.user, isRunning() ? QStringLiteral("running") : QStringLiteral("ended"), m_log.join(u" | "));
}

std::int64_t ChatClientProcess::send(const QString &text)
{
    return valueOf(run(QStringLiteral("send ") + text), QStringLiteral("entered")).toLongLong();
}

std::int64_t ChatClientProcess::sendUntilShown(const QString &text)
{
    return valueOf(run(QStringLiteral("send-shown ") + text), QStringLiteral("shown")).toLongLong();
}

QList<ChatRowLine> ChatClientProcess::rows()
{
    QList<ChatRowLine> rows;
    for (const QString &line : run(QStringLiteral("rows"))) {
        const QStringList fields = line.split(u'\t');
        // An empty text still makes four fields, as split() keeps empty parts. Lines of another
        // shape are passed over.
        if (fields.size() != 4 || fields[0] != u"row")
            continue;
        ChatRowLine row;
        row.kind = fields[1];
        // "mine,pending" sets those two and leaves failed false; an empty field sets none.
        const QStringList flags = fields[2].split(u',');
        row.mine = flags.contains(u"mine");
        row.pending = flags.contains(u"pending");
        row.failed = flags.contains(u"failed");
        row.text = unescaped(fields[3]);
        rows.append(row);
    }
    return rows;
}

// The wait is bounded by run()'s default of 20 s, after which this throws.
std::int64_t ChatClientProcess::awaitRow(const QString &text)
{
    return valueOf(run(QStringLiteral("await-row ") + text), QStringLiteral("seen")).toLongLong();
}

qint64 ChatClientProcess::unread(qint64 conversationId)
{
    return valueOf(run(QStringLiteral("unread %1").arg(conversationId)), QStringLiteral("unread")).toLongLong();
}

// Sends the same command as unread() and picks another line of its answer, so calling both asks
// the client twice.
QString ChatClientProcess::preview(qint64 conversationId)
{
    return unescaped(valueOf(run(QStringLiteral("unread %1").arg(conversationId)), QStringLiteral("preview")));
}

QList<OutboxLine> ChatClientProcess::outbox(qint64 conversationId)
{
    QList<OutboxLine> entries;
    for (const QString &line : run(QStringLiteral("outbox %1").arg(conversationId))) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() != 5 || fields[0] != u"entry")
            continue;
        OutboxLine entry;
        entry.status = fields[1];
        entry.retries = fields[2].toInt();
        // A "-" leaves secondsToRetry unset, which keeps "no retry time" apart from a retry due in
        // 0 seconds.
        if (fields[3] != u"-")
            entry.secondsToRetry = fields[3].toLongLong();
        entry.text = unescaped(fields[4]);
        entries.append(entry);
    }
    return entries;
}

// The amount is sent in milliseconds: 90 seconds becomes "advance 90000".
void ChatClientProcess::advance(std::chrono::milliseconds by)
{
    run(QStringLiteral("advance %1").arg(by.count()));
}

} // namespace velmora::testing
