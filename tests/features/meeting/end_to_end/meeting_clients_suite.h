#pragma once

// A meeting of client processes (tests/support/chat_client) as people hold one: each client on a profile
// of its own, on the WebRTC plug-in's synthetic devices, through the test service and its SFU, in a
// network namespace with only loopback up. Alice starts a video meeting with a password from the hub; the
// others join by its invitation or by number.

#include "features/im/chat/end_to_end/chat_clients_suite.h"

#include <QTemporaryDir>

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

    // Long enough for a client to connect a meeting on a busy machine.
    static constexpr std::chrono::seconds kStep{45};
};

} // namespace velmora::testing
