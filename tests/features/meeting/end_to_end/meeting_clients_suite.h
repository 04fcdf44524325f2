#pragma once

// A meeting of client processes (tests/support/chat_client) as people hold one: each client on a profile
// of its own, on the WebRTC plug-in's synthetic devices, through the test service and its SFU, in a
// network namespace with only loopback up. Alice starts a video meeting with a password from the hub; the
// others join by its invitation or by number.

#include "features/im/chat/end_to_end/chat_clients_suite.h"

#include <QMap>
#include <QTemporaryDir>

#include <chrono>
#include <optional>

#include <gtest/gtest.h>

namespace velmora::testing {

// What the pre-join page showed Alice of her new meeting.
struct StartedMeeting
{
    qint64 roomId = 0;
    QString number;
    QString password;
    QString invitation; // one line, escaped as the client prints it
};

class MeetingClientsSuite : public ChatClientsSuite
{
protected:
    QTemporaryDir profiles;

    // A client signed in as `user`, its microphone a tone or silence.
    std::unique_ptr<ChatClientProcess> person(const SeedUser &user, bool tone)
    {
        return client(user, profiles.filePath(QString::fromLatin1(user.userName)), {}, false,
                      {{QStringLiteral("VELMORA_MICROPHONE"), tone ? QStringLiteral("sine") : QStringLiteral("silence")}});
    }

    // Alice's meeting from the hub, up to its connected in-meeting page.
    static StartedMeeting host(ChatClientProcess &alice)
    {
        const QStringList shown = alice.run(QStringLiteral("meeting-start"), kStep);
        StartedMeeting started{valueOf(shown, QStringLiteral("room")).toLongLong(), valueOf(shown, QStringLiteral("number")),
                               valueOf(shown, QStringLiteral("password")), valueOf(shown, QStringLiteral("invitation"))};
        alice.run(QStringLiteral("meeting-prejoin-join"), kStep);
        alice.run(QStringLiteral("meeting-consent yes"), kStep);
        return started;
    }

    // `guest` joins by the invitation, or by the meeting's number and password, up to her connected page.
    static void joinsByInvitation(ChatClientProcess &guest, const StartedMeeting &meeting)
    {
        guest.run(QStringLiteral("meeting-open-invite ") + meeting.invitation, kStep);
        guest.run(QStringLiteral("meeting-consent yes"), kStep);
    }
    static void joinsByNumber(ChatClientProcess &guest, const StartedMeeting &meeting)
    {
        guest.run(QStringLiteral("meeting-join-number %1 %2").arg(meeting.number, meeting.password), kStep);
        guest.run(QStringLiteral("meeting-consent yes"), kStep);
    }

    // The member's video shows `frames` more frames in the client (`who`: a user id or "self"); its
    // "video <w>x<h> <n>" line.
    static QString seesVideo(ChatClientProcess &viewer, const QString &who, int frames = 10)
    {
        return viewer.run(QStringLiteral("meeting-video %1 %2").arg(who).arg(frames), kStep).value(0);
    }
    static QString seesVideo(ChatClientProcess &viewer, const SeedUser &member, int frames = 10)
    {
        return seesVideo(viewer, QString::number(member.id), frames);
    }

    static double secondsSince(std::chrono::steady_clock::time_point from)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    }

    // The top bar's status line as the page shows it.
    static QString statusLine(ChatClientProcess &viewer)
    {
        return valueOf(viewer.run(QStringLiteral("meeting-state")), QStringLiteral("status"));
    }
    // The status line's texts, in either language of the client.
    static bool saysLost(const QString &line)
    {
        return line == QStringLiteral("连接已中断，正在恢复…") || line == QStringLiteral("Connection lost, reconnecting…");
    }
    static bool saysConnected(const QString &line)
    {
        return line.startsWith(QStringLiteral("已连接（演示 · 加密通道）"))
            || line.startsWith(QStringLiteral("Connected (demo · secure transport)"));
    }

    // Per member with a renderer: the frames it has shown, or none while no tile of the stage shows it.
    static QMap<qint64, std::optional<quint64>> stageFrames(ChatClientProcess &viewer)
    {
        QMap<qint64, std::optional<quint64>> frames;
        for (const QString &line : viewer.run(QStringLiteral("meeting-frames"))) {
            const QStringList parts = line.split(u' ');
            if (parts.size() == 4 && parts[0] == u"frames") {
                frames.insert(parts[1].toLongLong(),
                              parts[3] == u"1" ? std::optional<quint64>(parts[2].toULongLong()) : std::nullopt);
            }
        }
        return frames;
    }

    // Long enough for a client to connect a meeting on a busy machine.
    static constexpr std::chrono::seconds kStep{45};
};

} // namespace velmora::testing
