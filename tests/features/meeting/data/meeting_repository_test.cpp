// MeetingRepository against the local test service: what every operation sends (method, path, query
// and the JSON body with its key order), the call that sends nothing, the service's answers read into
// the records, the service's refusals as the meeting pages meet them, the exact shape errors, the SFU
// session's 503, and a recording download that is not an archive.

#include "features/meeting/data/meeting_repository.h"

#include "core/json/json_read_error.h"
#include "core/network/http_client.h"
#include "core/network/http_request_error.h"
#include "support/test_service_launcher.h"
#include "support/test_service_suite.h"
#include "support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using namespace velmora::meeting;
using velmora::network::HttpRequestError;
namespace vt = velmora::testing;

namespace {

// Drives MeetingRepository over HTTP against a test service and checks both the requests it
// records and the results that come back. SetUp makes one logged-in client per user, and asAlice
// and asBob wrap these in repositories. waitFor blocks until a task is done, so steps run in
// written order. To force a certain reply, a test adds a one-time rule with answer, answerText or
// breakTypes just before the call that is to meet it. refusalOf and stateErrorOf turn an expected
// exception into a value to compare. Recorded requests pile up on the service, so they are cleared
// before a test counts them.
class MeetingRepositoryTest : public vt::TestServiceSuite
{
protected:
    // The base set-up comes before the clients, because clientFor goes through service at once to
    // log in. Clearing the requests last drops what the set-up itself caused. The request table
    // calls this method again for each of its rows.
    void SetUp() override
    {
        TestServiceSuite::SetUp();
        alice = clientFor(vt::kAlice);
        bob = clientFor(vt::kBob);
        vt::waitFor(service->clearRequests());
    }

    // The login goes through the service helper and not through the new client, so a very short
    // receiveTimeout affects just the calls made later with that client. The token is a default
    // header, which is how the repository acts as this user without being told who it is.
    std::shared_ptr<velmora::network::HttpClient> clientFor(const vt::SeedUser &user,
                                                            std::chrono::milliseconds receiveTimeout = std::chrono::seconds(30))
    {
        velmora::network::HttpClientOptions options;
        options.baseUrl = service->baseUrl();
        options.receiveTimeout = receiveTimeout;
        const QString token = vt::waitFor(
            service->login(QString::fromLatin1(user.userName), QString::fromLatin1(user.password)));
        options.defaultHeaders.append({"Authorization", "Bearer " + token.toLatin1()});
        return velmora::network::HttpClient::create(options);
    }

    // A temporary repository lives until the end of the full expression, so a waitFor around the
    // call finishes the task while the repository still exists. A task kept beyond that statement
    // needs a named repository.
    MeetingRepository asAlice() const { return MeetingRepository(alice); }
    MeetingRepository asBob() const { return MeetingRepository(bob); }

    // A room that alice hosts and both alice and bob are in.
    MeetingRoom roomWithAliceAndBob(std::optional<QString> password = std::nullopt)
    {
        // The returned room is a copy from the moment of creation. Later changes to its host,
        // floor or presenter show up only in a fresh getRoom.
        const MeetingRoom room = vt::waitFor(asAlice().createRoom({}, u"public_password"_s, u"video"_s, password,
                                                                  u"周会"_s, false));
        // Alice joins as a separate step after creating the room, and without the password even
        // when there is one; bob has to give it.
        vt::waitFor(asAlice().joinRoom(room.id, std::nullopt));
        vt::waitFor(asBob().joinRoom(room.id, password));
        return room;
    }

    QList<vt::RecordedRequest> meetingRequests()
    {
        QList<vt::RecordedRequest> found;
        // The path filter keeps requests outside the meeting API, such as a login, out of the
        // count.
        for (const vt::RecordedRequest &request : vt::waitFor(service->requests())) {
            if (request.path.startsWith(u"/meeting/"_s))
                found.append(request);
        }
        return found;
    }

    // The rule names a path but no method, so it can meet a GET or a POST: the chat path, for one,
    // serves both listing and sending. With times at 1 it covers one reply, so a test adds one
    // rule per call it wants to steer.
    void answer(const QString &path, int status, const QJsonValue &body)
    {
        vt::ServiceRule rule;
        rule.path = path;
        rule.status = status;
        rule.body = body;
        rule.times = 1;
        vt::waitFor(service->addRule(rule));
    }
    // Sends the text as it is instead of JSON, for replies that are not JSON at all and for
    // archive bytes.
    void answerText(const QString &path, const QString &text, const QString &contentType = u"text/plain"_s)
    {
        vt::ServiceRule rule;
        rule.path = path;
        rule.status = 200;
        rule.bodyText = text;
        rule.contentType = contentType;
        rule.times = 1;
        vt::waitFor(service->addRule(rule));
    }
    // Sets a transform but no status or body, so it works on the service's own reply. The reply
    // must therefore hold something to alter, which is why the test that uses it first makes a
    // real room and a message.
    void breakTypes(const QString &path)
    {
        vt::ServiceRule rule;
        rule.path = path;
        rule.transform = u"break_types"_s;
        rule.times = 1;
        vt::waitFor(service->addRule(rule));
    }

    // The status and the "message" of the service's refusal.
    template<typename T>
    std::pair<int, QString> refusalOf(QCoro::Task<T> task)
    {
        try {
            vt::waitFor(std::move(task));
        } catch (const HttpRequestError &error) {
            // A request that failed without any response gives status 0 and an empty message,
            // which matches none of the expected refusals. Exceptions of other types are not
            // caught and fail the test by themselves.
            const QJsonValue body = error.response() ? error.response()->data : QJsonValue();
            return {error.statusCode().value_or(0), body.toObject().value("message").toString()};
        }
        // Reached when the task finished without throwing. The empty pair returned next makes the
        // caller's comparison fail as well, so the output names the place.
        ADD_FAILURE() << "the service accepted it";
        return {};
    }

    template<typename T>
    QString stateErrorOf(QCoro::Task<T> task)
    {
        // Catches MeetingStateError alone. An HTTP refusal passes through and fails the test, so
        // it cannot be mistaken for a reply of the wrong shape.
        try {
            vt::waitFor(std::move(task));
        } catch (const MeetingStateError &error) {
            return error.message();
        }
        ADD_FAILURE() << "no MeetingStateError";
        return {};
    }

    std::shared_ptr<velmora::network::HttpClient> alice;
    std::shared_ptr<velmora::network::HttpClient> bob;
};

// A null pointer, so that "no body" differs from the body "{}" that a join without a password
// sends. The loop compares pointers, not text.
constexpr const char *kNoBody = nullptr;

// A file that cannot be opened reads as empty, the same as an empty file, so the callers compare
// with contents that are not empty.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Awaits an operation whose result the table does not look at. (The operations are awaited as named
// tasks: GCC 12 mishandles temporaries inside co_await expressions.)
template<typename T>
QCoro::Task<> discard(QCoro::Task<T> task)
{
    // The task is a by-value parameter and so lives in this coroutine's frame while it runs. An
    // exception from it passes through the co_await, so refusals still reach the caller's catch.
    co_await std::move(task);
}

// One row of the request table. run hides the operation's result type, so calls that return rooms,
// lists or optionals all fit the same field.
struct RequestCase
{
    const char *name;
    std::function<QCoro::Task<>(const MeetingRepository &)> run;
    QByteArray method; // empty: no request at all
    QString path;
    QString query;
    const char *body; // kNoBody: the request carries no body
};

TEST_F(MeetingRepositoryTest, EveryOperationSendsItsRequest)
{
    using R = const MeetingRepository &;
    // Bodies are compared byte for byte, so the order of keys counts. Optional keys are left out,
    // not sent empty: the first create passes an empty password and no invitees, and its body has
    // neither key, nor allow_member_share while sharing keeps its default. The second create sets
    // all three, and they follow join_policy.
    const QList<RequestCase> cases = {
        {"my rooms", [](R r) { return discard(r.listMyRooms()); },
         "GET", u"/meeting/rooms/mine"_s, u"offset=0&page_size=100"_s, kNoBody},
        {"create with the eight keys only",
         [](R r) { return discard(r.createRoom({}, u"public_password"_s, u"video"_s, u""_s, u"t"_s, false)); },
         "POST", u"/meeting/rooms"_s, u""_s,
         R"({"topic":"t","mode":"video","personal":false,"waiting_room":false,"mute_on_join":false,"scheduled_start_at":0,"duration_minutes":0,"join_policy":"public_password"})"},
        {"create with everything, the password as given",
         [](R r) {
             // waiting_room comes from createRoom's own argument, the other extras from these
             // options. The invitees stay in the order given, 1003 before 1002, and the password
             // keeps its spaces.
             MeetingCreateOptions options;
             options.personal = true;
             options.allowMemberShare = false;
             options.muteOnJoin = true;
             options.scheduledStartAt = 1767225600;
             options.durationMinutes = 45;
             return discard(r.createRoom({1003, 1002}, u"invite_only"_s, u"audio"_s, u" 12 34 "_s, u"评审"_s, true, options));
         },
         "POST", u"/meeting/rooms"_s, u""_s,
         R"({"topic":"评审","mode":"audio","personal":true,"waiting_room":true,"mute_on_join":true,"scheduled_start_at":1767225600,"duration_minutes":45,"join_policy":"invite_only","invite_user_ids":[1003,1002],"password":" 12 34 ","allow_member_share":false})"},
        {"room", [](R r) { return discard(r.getRoom(1)); }, "GET", u"/meeting/rooms/1"_s, u""_s, kNoBody},
        {"close", [](R r) { return discard(r.closeMeetingRoom(1)); }, "DELETE", u"/meeting/rooms/1"_s, u""_s, kNoBody},
        {"lookup by code, trimmed", [](R r) { return discard(r.lookupByCode(u" 800000001 "_s)); },
         "GET", u"/meeting/rooms/lookup"_s, u"code=800000001"_s, kNoBody},
        {"invite lookup, trimmed", [](R r) { return discard(r.lookupInviteUsers(u"  car "_s)); },
         "GET", u"/meeting/users/lookup"_s, u"q=car"_s, kNoBody},
        {"join without a password", [](R r) { return discard(r.joinRoom(1, std::nullopt)); },
         "POST", u"/meeting/rooms/1/join"_s, u""_s, "{}"},
        {"join with an empty password", [](R r) { return discard(r.joinRoom(1, u""_s)); },
         "POST", u"/meeting/rooms/1/join"_s, u""_s, "{}"},
        {"join with spaces kept", [](R r) { return discard(r.joinRoom(1, u" pw "_s)); },
         "POST", u"/meeting/rooms/1/join"_s, u""_s, R"({"password":" pw "})"},
        {"leave", [](R r) { return discard(r.leaveRoom(1)); },
         "DELETE", u"/meeting/rooms/1/members/me"_s, u""_s, kNoBody},
        {"members", [](R r) { return discard(r.listMeetingMembers(1)); },
         "GET", u"/meeting/rooms/1/members"_s, u""_s, kNoBody},
        {"raise hand", [](R r) { return discard(r.raiseHand(1)); }, "POST", u"/meeting/rooms/1/me/hand"_s, u""_s, kNoBody},
        {"lower hand", [](R r) { return discard(r.lowerHand(1)); }, "DELETE", u"/meeting/rooms/1/me/hand"_s, u""_s, kNoBody},
        {"share", [](R r) { return discard(r.startScreenShare(1)); },
         "POST", u"/meeting/rooms/1/me/screen-share"_s, u""_s, kNoBody},
        {"stop sharing", [](R r) { return discard(r.stopScreenShare(1)); },
         "DELETE", u"/meeting/rooms/1/me/screen-share"_s, u""_s, kNoBody},
        {"transfer", [](R r) { return discard(r.transferMeetingHost(1, 1002)); },
         "POST", u"/meeting/rooms/1/host/transfer"_s, u""_s, R"({"new_host_user_id":1002})"},
        {"patch every flag, in order",
         [](R r) {
             // The fields are set in the reverse of the expected order, which shows that the
             // body's order comes from the repository. A flag set to false is sent, while one left
             // unset is omitted; with none set there is no request at all.
             MeetingMemberPatch patch;
             patch.handRaised = false;
             patch.chatMutedByHost = true;
             patch.camMutedByHost = false;
             patch.micMutedByHost = true;
             return discard(r.hostPatchMeetingMember(1, 1002, patch));
         },
         "PATCH", u"/meeting/rooms/1/host/members/1002"_s, u""_s,
         R"({"mic_muted_by_host":true,"cam_muted_by_host":false,"chat_muted_by_host":true,"hand_raised":false})"},
        {"empty patch", [](R r) { return discard(r.hostPatchMeetingMember(1, 1002, {})); }, "", {}, {}, kNoBody},
        {"mute a mic", [](R r) { return discard(r.hostSetMemberMicMuted(1, 1002, false)); },
         "PATCH", u"/meeting/rooms/1/host/members/1002"_s, u""_s, R"({"mic_muted_by_host":false})"},
        {"clear hands", [](R r) { return discard(r.hostClearRaisedHands(1)); },
         "POST", u"/meeting/rooms/1/host/hands/clear"_s, u""_s, kNoBody},
        {"host stops sharing", [](R r) { return discard(r.hostStopScreenShare(1)); },
         "DELETE", u"/meeting/rooms/1/host/screen-share"_s, u""_s, kNoBody},
        {"invitees, even none", [](R r) { return discard(r.hostAppendInvitees(1, {})); },
         "POST", u"/meeting/rooms/1/host/invitees"_s, u""_s, R"({"invite_user_ids":[]})"},
        {"start recording", [](R r) { return discard(r.hostStartMeetingRecording(1)); },
         "POST", u"/meeting/rooms/1/host/recording/start"_s, u""_s, kNoBody},
        {"stop recording", [](R r) { return discard(r.hostStopMeetingRecording(1)); },
         "POST", u"/meeting/rooms/1/host/recording/stop"_s, u""_s, kNoBody},
        {"recordings", [](R r) { return discard(r.hostListMeetingRecordings(1)); },
         "GET", u"/meeting/rooms/1/host/recordings"_s, u""_s, kNoBody},
        {"recording file", [](R r) { return discard(r.hostDownloadMeetingRecordingZip(1, 7, u"/nonexistent/7.zip"_s)); },
         "GET", u"/meeting/rooms/1/host/recordings/7/file"_s, u""_s, kNoBody},
        {"join the mic queue", [](R r) { return discard(r.joinMicQueue(1)); },
         "POST", u"/meeting/rooms/1/me/mic-queue"_s, u""_s, kNoBody},
        {"leave the mic queue", [](R r) { return discard(r.leaveMicQueue(1)); },
         "DELETE", u"/meeting/rooms/1/me/mic-queue"_s, u""_s, kNoBody},
        {"next", [](R r) { return discard(r.hostMicQueueNext(1)); },
         "POST", u"/meeting/rooms/1/host/mic-queue/next"_s, u""_s, kNoBody},
        {"clear the queue", [](R r) { return discard(r.hostClearMicQueue(1)); },
         "POST", u"/meeting/rooms/1/host/mic-queue/clear"_s, u""_s, kNoBody},
        {"queue mode", [](R r) { return discard(r.hostSetMicQueueMode(1, true)); },
         "POST", u"/meeting/rooms/1/host/mic-queue/mode"_s, u""_s, R"({"enabled":true})"},
        {"reorder", [](R r) { return discard(r.hostReorderMicQueue(1, {1002, 1001})); },
         "POST", u"/meeting/rooms/1/host/mic-queue/reorder"_s, u""_s, R"({"user_ids":[1002,1001]})"},
        {"remove from the queue", [](R r) { return discard(r.hostRemoveMicQueueMember(1, 1002)); },
         "DELETE", u"/meeting/rooms/1/host/mic-queue/members/1002"_s, u""_s, kNoBody},
        {"chat from the start", [](R r) { return discard(r.listMeetingChatMessages(1, 0)); },
         "GET", u"/meeting/rooms/1/chat/messages"_s, u"limit=80"_s, kNoBody},
        {"chat since an id", [](R r) { return discard(r.listMeetingChatMessages(1, 12)); },
         "GET", u"/meeting/rooms/1/chat/messages"_s, u"since_id=12&limit=80"_s, kNoBody},
        {"send chat, content as typed", [](R r) { return discard(r.sendMeetingChatMessage(1, u"m1"_s, u" hi "_s)); },
         "POST", u"/meeting/rooms/1/chat/messages"_s, u""_s, R"({"content":" hi ","client_msg_id":"m1"})"},
        {"start the call", [](R r) { return discard(r.startCall(1)); },
         "POST", u"/meeting/rooms/1/calls"_s, u""_s, kNoBody},
        {"SFU session", [](R r) { return discard(r.getSfuSession(u"mc1-1"_s, 1)); },
         "GET", u"/meeting/calls/sfu-session"_s, u"room_id=1&call_id=mc1-1"_s, kNoBody},
    };
    for (const RequestCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Sets up again for each row, since rows such as closing the room or transferring the host
        // change what the next row would find.
        SetUp();
        roomWithAliceAndBob();
        // Creating and joining also go to /meeting/ paths, so without this the count of one
        // request below would fail.
        vt::waitFor(service->clearRequests());
        // A row passes even when the service refuses or the reply has an unexpected shape. An HTTP
        // error without a status does fail, because then no answer came back.
        try {
            vt::waitFor(c.run(asAlice()));
        } catch (const HttpRequestError &error) {
            // The service may refuse (no recording to stop); the request is what counts here.
            EXPECT_TRUE(error.statusCode().has_value()) << error.description().toStdString();
        } catch (const MeetingStateError &) {
        }
        const QList<vt::RecordedRequest> sent = meetingRequests();
        // The empty patch must send nothing. The row ends here, before sent[0] would be read from
        // an empty list.
        if (c.method.isEmpty()) {
            EXPECT_TRUE(sent.isEmpty());
            continue;
        }
        // An assertion and not an expectation, because the next lines read sent[0]. A failure here
        // ends the whole test, so later rows do not run.
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].method, c.method);
        EXPECT_EQ(sent[0].path, c.path);
        EXPECT_EQ(sent[0].query, c.query);
        if (c.body == kNoBody) {
            EXPECT_TRUE(sent[0].body.isEmpty()) << sent[0].body.toStdString();
        } else {
            EXPECT_EQ(sent[0].body, QByteArray(c.body));
            // Checked just for requests with a body.
            EXPECT_EQ(sent[0].header("content-type").value_or(QByteArray()), QByteArray("application/json"));
        }
    }
}

TEST_F(MeetingRepositoryTest, AMeetingRunsThroughTheService)
{
    const MeetingRepository host = asAlice();
    const MeetingRepository guest = asBob();
    const MeetingRoom room = roomWithAliceAndBob(u"2468"_s);
    EXPECT_EQ(room.roomCode.size(), 9);
    EXPECT_TRUE(room.hasPassword);
    EXPECT_EQ(room.hostUserId, vt::kAlice.id);

    const std::optional<MeetingRoom> found = vt::waitFor(guest.lookupByCode(room.roomCode));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, room.id);
    // Bob sees the room in his own list because he joined it; alice created it.
    EXPECT_EQ(vt::waitFor(guest.listMyRooms()).size(), 1);
    const QList<MeetingInviteLookupUser> users = vt::waitFor(host.lookupInviteUsers(u"carol"_s));
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users[0].id, vt::kCarol.id);

    // Hands and the host order the members.
    vt::waitFor(guest.raiseHand(room.id));
    // Bob's raised hand puts him ahead of the host, so index 0 is bob and index 1 is alice. isSelf
    // depends on who asks, and here alice does.
    MeetingMembersSnapshot members = vt::waitFor(host.listMeetingMembers(room.id));
    ASSERT_EQ(members.members.size(), 2);
    EXPECT_EQ(members.members[0].userId, vt::kBob.id);
    EXPECT_TRUE(members.members[0].handRaised);
    EXPECT_TRUE(members.members[1].isHostRole());
    EXPECT_TRUE(members.members[1].isSelf);
    vt::waitFor(host.hostClearRaisedHands(room.id));

    // The mic queue.
    vt::waitFor(host.hostSetMicQueueMode(room.id, true));
    vt::waitFor(guest.joinMicQueue(room.id));
    vt::waitFor(host.joinMicQueue(room.id));
    // Bob joined the queue first, so the joining order would be bob, alice. The reorder turns that
    // round, and the snapshot must number alice 1 and bob 2.
    vt::waitFor(host.hostReorderMicQueue(room.id, {vt::kAlice.id, vt::kBob.id}));
    members = vt::waitFor(guest.listMeetingMembers(room.id));
    EXPECT_TRUE(members.micQueueEnabled);
    EXPECT_EQ(members.micQueue, (QList<MeetingMicQueueEntry>{{vt::kAlice.id, 1}, {vt::kBob.id, 2}}));
    // The head of the queue gets the floor and leaves the queue: alice holds the floor and one
    // entry, bob's, remains.
    vt::waitFor(host.hostMicQueueNext(room.id));
    members = vt::waitFor(guest.listMeetingMembers(room.id));
    EXPECT_EQ(members.floorUserId, vt::kAlice.id);
    EXPECT_EQ(members.micQueue.size(), 1);
    // Floor and queue mode come from the members snapshot and are laid over a room that was read
    // separately.
    EXPECT_EQ(vt::waitFor(host.getRoom(room.id)).copyWith(members.floorUserId, members.micQueueEnabled).floorUserId,
              vt::kAlice.id);

    // Chat, and the host's chat mute.
    const MeetingChatMessageRow sent = vt::waitFor(guest.sendMeetingChatMessage(room.id, u"m1"_s, u"大家好"_s));
    EXPECT_GT(sent.id, 0);
    EXPECT_EQ(sent.senderLabel(), u"Bob Li"_s);
    // Sending again with the same client message id m1 returns the stored message's id. The list
    // below then holds one message, so a repeated send does not store a duplicate.
    EXPECT_EQ(vt::waitFor(guest.sendMeetingChatMessage(room.id, u"m1"_s, u"大家好"_s)).id, sent.id);
    EXPECT_EQ(vt::waitFor(host.listMeetingChatMessages(room.id, 0)), QList<MeetingChatMessageRow>{sent});
    // The since id is exclusive: asking from the last message's own id gives nothing new.
    EXPECT_TRUE(vt::waitFor(host.listMeetingChatMessages(room.id, sent.id)).isEmpty());
    MeetingMemberPatch mute;
    mute.chatMutedByHost = true;
    vt::waitFor(host.hostPatchMeetingMember(room.id, vt::kBob.id, mute));
    // A new client message id, so that the call cannot be answered as a repeat of m1.
    EXPECT_EQ(refusalOf(guest.sendMeetingChatMessage(room.id, u"m2"_s, u"还在吗"_s)),
              std::make_pair(403, u"chat_muted_by_host"_s));

    // Screen sharing.
    vt::waitFor(guest.startScreenShare(room.id));
    EXPECT_EQ(vt::waitFor(host.getRoom(room.id)).presentingUserId, vt::kBob.id);
    vt::waitFor(host.hostStopScreenShare(room.id));
    // 0 means that nobody is presenting.
    EXPECT_EQ(vt::waitFor(host.getRoom(room.id)).presentingUserId, 0);

    // A recording and its archive.
    vt::waitFor(host.hostStartMeetingRecording(room.id));
    EXPECT_TRUE(vt::waitFor(host.getRoom(room.id)).recordingActive);
    // Stopping needs a running recording, hence the start above. It returns the archive's path,
    // and only a stopped recording is expected to allow the download that follows.
    const std::optional<QString> artifact = vt::waitFor(host.hostStopMeetingRecording(room.id));
    ASSERT_TRUE(artifact);
    EXPECT_TRUE(artifact->endsWith(u".zip"_s));
    const QList<MeetingRecordingSummary> recordings = vt::waitFor(host.hostListMeetingRecordings(room.id));
    ASSERT_EQ(recordings.size(), 1);
    EXPECT_TRUE(recordings[0].canDownload());
    QTemporaryDir downloads;
    const QString target = downloads.filePath(u"recording.zip"_s);
    const qint64 written = vt::waitFor(host.hostDownloadMeetingRecordingZip(room.id, recordings[0].id, target));
    const QByteArray zip = fileBytes(target);
    // The returned count must match the size on disk, which shows that the whole archive had been
    // written by the time the task finished.
    EXPECT_EQ(written, zip.size());
    EXPECT_TRUE(zip.startsWith("PK\x03\x04"));
    EXPECT_TRUE(zip.contains("recording.txt"));

    // The call and its SFU session.
    const QString callId = vt::waitFor(host.startCall(room.id));
    // The room names the running call, which is how bob, who did not start it, can learn the id
    // that getSfuSession needs.
    EXPECT_EQ(vt::waitFor(guest.getRoom(room.id)).activeCallId, callId);
    const auto session = vt::waitFor(guest.getSfuSession(callId, room.id));
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->wsUrl.startsWith(u"ws://127.0.0.1:"_s));

    // The host hands over, the guest ends it.
    vt::waitFor(host.transferMeetingHost(room.id, vt::kBob.id));
    EXPECT_EQ(vt::waitFor(guest.getRoom(room.id)).hostUserId, vt::kBob.id);
    // Alice lost the right to close the room with the transfer, although she created it, so bob
    // has to do it. After that its code no longer finds a room.
    EXPECT_EQ(refusalOf(host.closeMeetingRoom(room.id)), std::make_pair(403, u"host only"_s));
    vt::waitFor(guest.closeMeetingRoom(room.id));
    EXPECT_EQ(refusalOf(guest.lookupByCode(room.roomCode)).first, 404);
}

TEST_F(MeetingRepositoryTest, TheServiceRefusesAsThePagesExpect)
{
    const MeetingRepository host = asAlice();
    const MeetingRepository guest = asBob();
    EXPECT_EQ(refusalOf(guest.lookupByCode(u"123456789"_s)), std::make_pair(404, u"not found"_s));

    const MeetingRoom locked = vt::waitFor(host.createRoom({}, u"public_password"_s, u"video"_s, u"2468"_s, u"t"_s, false));
    EXPECT_EQ(refusalOf(guest.joinRoom(locked.id, u"1357"_s)), std::make_pair(403, u"invalid password"_s));
    EXPECT_EQ(refusalOf(guest.joinRoom(locked.id, std::nullopt)), std::make_pair(403, u"invalid password"_s));
    // The password counts exactly as typed. The request table shows that the repository keeps the
    // spaces, and here the service does not ignore them either.
    EXPECT_EQ(refusalOf(guest.joinRoom(locked.id, u" 2468 "_s)), std::make_pair(403, u"invalid password"_s));
    // None of the three failed joins made bob a member, so operations for members are refused as
    // well.
    EXPECT_EQ(refusalOf(guest.listMeetingMembers(locked.id)), std::make_pair(403, u"not a room member"_s));
    EXPECT_EQ(refusalOf(guest.raiseHand(locked.id)), std::make_pair(403, u"not a room member"_s));
    EXPECT_EQ(refusalOf(guest.sendMeetingChatMessage(locked.id, u"m"_s, u"x"_s)),
              std::make_pair(403, u"not a room member"_s));

    const MeetingRoom invited =
        vt::waitFor(host.createRoom({vt::kCarol.id}, u"invite_only"_s, u"audio"_s, std::nullopt, u"t"_s, false));
    EXPECT_TRUE(invited.isInviteOnly());
    EXPECT_TRUE(invited.isAudioMode());
    EXPECT_EQ(refusalOf(guest.joinRoom(invited.id, std::nullopt)), std::make_pair(403, u"not invited"_s));
    // Alice gets in without being on the invite list, which names carol alone.
    vt::waitFor(host.joinRoom(invited.id, std::nullopt));
    // Adding bob is the one thing that changes between his refused join and the one that now
    // succeeds.
    vt::waitFor(host.hostAppendInvitees(invited.id, {vt::kBob.id}));
    EXPECT_EQ(vt::waitFor(guest.joinRoom(invited.id, std::nullopt)).id, invited.id);
    // Bob is a member by now, so these refusals are about the role and not about being outside the
    // room.
    EXPECT_EQ(refusalOf(guest.hostStartMeetingRecording(invited.id)), std::make_pair(403, u"host only"_s));
    EXPECT_EQ(refusalOf(guest.startCall(invited.id)), std::make_pair(403, u"host only"_s));
}

// What only the host may do is refused to a member, as is a member's screen share in a room that forbids
// it and the chat of a member whom the host muted; the recordings belong to the room's creator.
TEST_F(MeetingRepositoryTest, TheServiceHoldsTheHostsRights)
{
    const MeetingRepository host = asAlice();
    const MeetingRepository guest = asBob();
    const MeetingRoom room = roomWithAliceAndBob();
    // Gives the refused operations something real to act on: bob in the queue and a finished
    // recording. A refusal below then comes from missing rights and not from a missing target.
    vt::waitFor(host.hostSetMicQueueMode(room.id, true));
    vt::waitFor(guest.joinMicQueue(room.id));
    vt::waitFor(host.hostStartMeetingRecording(room.id));
    vt::waitFor(host.hostStopMeetingRecording(room.id));
    // value(0) gives a default-built summary when the list is empty, so a missing recording shows
    // up as a failed check further down and not as a read out of range.
    const qint64 recording = vt::waitFor(host.hostListMeetingRecordings(room.id)).value(0).id;
    MeetingMemberPatch mute;
    mute.micMutedByHost = true;
    using Operation = std::function<QCoro::Task<>(const MeetingRepository &)>;
    const qint64 r = room.id;
    const qint64 a = vt::kAlice.id;
    const qint64 b = vt::kBob.id;
    // The table needs tasks without a result, so the two operations that return one, stopping a
    // recording and starting a call, go through discard.
    const struct
    {
        const char *name;
        Operation run;
    } hostOnly[] = {
        {"transfer", [=](auto m) { return m.transferMeetingHost(r, b); }},
        {"patch a member", [=](auto m) { return m.hostPatchMeetingMember(r, a, mute); }},
        {"mute a member", [=](auto m) { return m.hostSetMemberMicMuted(r, a, true); }},
        {"clear hands", [=](auto m) { return m.hostClearRaisedHands(r); }},
        {"stop a share", [=](auto m) { return m.hostStopScreenShare(r); }},
        {"invitees", [=](auto m) { return m.hostAppendInvitees(r, {vt::kCarol.id}); }},
        {"start recording", [=](auto m) { return m.hostStartMeetingRecording(r); }},
        {"stop recording", [=](auto m) { return discard(m.hostStopMeetingRecording(r)); }},
        {"queue mode", [=](auto m) { return m.hostSetMicQueueMode(r, false); }},
        {"next", [=](auto m) { return m.hostMicQueueNext(r); }},
        {"clear queue", [=](auto m) { return m.hostClearMicQueue(r); }},
        {"reorder", [=](auto m) { return m.hostReorderMicQueue(r, {b}); }},
        {"remove from queue", [=](auto m) { return m.hostRemoveMicQueueMember(r, b); }},
        {"start the call", [=](auto m) { return discard(m.startCall(r)); }},
        {"close", [=](auto m) { return m.closeMeetingRoom(r); }},
    };
    // Run as bob, who is in the room but is not its host.
    for (const auto &c : hostOnly)
        EXPECT_EQ(refusalOf(c.run(guest)), std::make_pair(403, u"host only"_s)) << c.name;
    // Nothing changed meanwhile.
    const MeetingMembersSnapshot members = vt::waitFor(host.listMeetingMembers(room.id));
    // These two checks look for traces of the refused calls. A removal or a clear that went
    // through would have emptied the queue, and a mute of alice would show on members[0], where
    // the host stands while no hand is raised.
    EXPECT_EQ(members.micQueue.size(), 1);
    EXPECT_FALSE(members.members[0].micMutedByHost);

    // The recordings are the creator's, even once the host role has moved.
    EXPECT_EQ(refusalOf(guest.hostListMeetingRecordings(room.id)), std::make_pair(403, u"creator only"_s));
    // Bob becomes host and is still refused the recordings, so that right follows the creator and
    // not the role.
    vt::waitFor(host.transferMeetingHost(room.id, b));
    EXPECT_EQ(refusalOf(guest.hostListMeetingRecordings(room.id)), std::make_pair(403, u"creator only"_s));
    QTemporaryDir downloads;
    EXPECT_EQ(refusalOf(guest.hostDownloadMeetingRecordingZip(room.id, recording, downloads.filePath(u"x.zip"_s))),
              std::make_pair(403, u"creator only"_s));
    EXPECT_EQ(vt::waitFor(host.hostListMeetingRecordings(room.id)).size(), 1);
    EXPECT_GT(vt::waitFor(host.hostDownloadMeetingRecordingZip(room.id, recording, downloads.filePath(u"x.zip"_s))), 0);
    // The reverse holds for starting a recording: alice created the room, but the role has moved
    // to bob.
    EXPECT_EQ(refusalOf(host.hostStartMeetingRecording(room.id)), std::make_pair(403, u"host only"_s));

    // A room whose members may not share: the host still may.
    MeetingCreateOptions noSharing;
    noSharing.allowMemberShare = false;
    const MeetingRoom closed = vt::waitFor(host.createRoom({}, u"public_password"_s, u"video"_s, std::nullopt, u"t"_s, false, noSharing));
    vt::waitFor(host.joinRoom(closed.id, std::nullopt));
    vt::waitFor(guest.joinRoom(closed.id, std::nullopt));
    EXPECT_EQ(refusalOf(guest.startScreenShare(closed.id)), std::make_pair(403, u"screen share not allowed"_s));
    // Nobody presents after the refusal, so the presenter found below can only come from the
    // host's own call.
    EXPECT_EQ(vt::waitFor(host.getRoom(closed.id)).presentingUserId, 0);
    vt::waitFor(host.startScreenShare(closed.id));
    EXPECT_EQ(vt::waitFor(host.getRoom(closed.id)).presentingUserId, vt::kAlice.id);

    // A muted member's chat stores nothing.
    MeetingMemberPatch chatMute;
    chatMute.chatMutedByHost = true;
    vt::waitFor(host.hostPatchMeetingMember(closed.id, b, chatMute));
    EXPECT_EQ(refusalOf(guest.sendMeetingChatMessage(closed.id, u"c1"_s, u"hi"_s)),
              std::make_pair(403, u"chat_muted_by_host"_s));
    // The host does the reading, so the empty list shows that the message was not stored, and not
    // merely kept from the muted member.
    EXPECT_TRUE(vt::waitFor(host.listMeetingChatMessages(closed.id, 0)).isEmpty());
}

TEST_F(MeetingRepositoryTest, ShapeErrorsHaveTheirOwnMessages)
{
    const MeetingRepository r = asAlice();
    // A well-formed envelope whose room has id 0 gets the same error as a missing envelope.
    // tryParseRoomEnvelope accepts id 0, so getRoom has to make this check itself.
    answer(u"/meeting/rooms/1"_s, 200, QJsonObject{{"room", QJsonObject{{"id", 0}}}});
    EXPECT_EQ(stateErrorOf(r.getRoom(1)), u"invalid meeting room response"_s);
    answer(u"/meeting/rooms/1"_s, 200, QJsonObject{{"id", 1}});
    EXPECT_EQ(stateErrorOf(r.getRoom(1)), u"invalid meeting room response"_s);
    answer(u"/meeting/rooms"_s, 200, QJsonObject{{"room", "1"}});
    EXPECT_EQ(stateErrorOf(r.createRoom({}, u"public_password"_s, u"video"_s, {}, u"t"_s, false)),
              u"invalid create meeting response"_s);
    answerText(u"/meeting/rooms/1/join"_s, u"OK"_s);
    EXPECT_EQ(stateErrorOf(r.joinRoom(1, {})), u"invalid join meeting response"_s);
    // A call id made of spaces counts as missing. The number 5 in the next reply ends in the same
    // state error, unlike the records, where a wrong type throws JsonReadError.
    answer(u"/meeting/rooms/1/calls"_s, 200, QJsonObject{{"call_id", "   "}});
    EXPECT_EQ(stateErrorOf(r.startCall(1)), u"invalid start call response"_s);
    answer(u"/meeting/rooms/1/calls"_s, 200, QJsonObject{{"call_id", 5}});
    EXPECT_EQ(stateErrorOf(r.startCall(1)), u"invalid start call response"_s);
    // Sending chat tells two shapes apart: an object without the message gives "invalid
    // chat_message", and a reply that is not an object gives "invalid chat response".
    answer(u"/meeting/rooms/1/chat/messages"_s, 200, QJsonObject{{"ok", true}});
    EXPECT_EQ(stateErrorOf(r.sendMeetingChatMessage(1, u"c"_s, u"x"_s)), u"invalid chat_message"_s);
    answer(u"/meeting/rooms/1/chat/messages"_s, 200, QJsonArray{});
    EXPECT_EQ(stateErrorOf(r.sendMeetingChatMessage(1, u"c"_s, u"x"_s)), u"invalid chat response"_s);

    // A lookup takes the reply itself: an object without an id is a room of id 0, anything else none.
    answer(u"/meeting/rooms/lookup"_s, 200, QJsonObject{{"topic", "t"}});
    const auto unnamed = vt::waitFor(r.lookupByCode(u"1"_s));
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->id, 0);
    answerText(u"/meeting/rooms/lookup"_s, u"OK"_s);
    EXPECT_FALSE(vt::waitFor(r.lookupByCode(u"1"_s)));

    // Replies of the wrong shape are empty answers, not failures.
    answer(u"/meeting/rooms/mine"_s, 200, QJsonObject{{"rooms", QJsonObject{}}});
    EXPECT_TRUE(vt::waitFor(r.listMyRooms()).isEmpty());
    // The list skips items that are not objects and rooms with id 0, so of the three items just
    // the room with id 4 remains.
    answer(u"/meeting/rooms/mine"_s, 200, QJsonObject{{"rooms", QJsonArray{1, QJsonObject{{"id", 0}}, QJsonObject{{"id", 4}}}}});
    EXPECT_EQ(vt::waitFor(r.listMyRooms()).size(), 1);
    answerText(u"/meeting/rooms/1/members"_s, u"OK"_s);
    EXPECT_EQ(vt::waitFor(r.listMeetingMembers(1)), MeetingMembersSnapshot::empty());
    answer(u"/meeting/rooms/1/host/recordings"_s, 200, QJsonArray{});
    EXPECT_TRUE(vt::waitFor(r.hostListMeetingRecordings(1)).isEmpty());
    answer(u"/meeting/users/lookup"_s, 200, QJsonObject{});
    EXPECT_TRUE(vt::waitFor(r.lookupInviteUsers(u"x"_s)).isEmpty());
    // Stopping succeeds here, but a blank path is reported as no artifact.
    answer(u"/meeting/rooms/1/host/recording/stop"_s, 200, QJsonObject{{"artifact_path", "  "}});
    EXPECT_FALSE(vt::waitFor(r.hostStopMeetingRecording(1)));
    answerText(u"/meeting/rooms/1/host/recording/stop"_s, u"OK"_s);
    EXPECT_FALSE(vt::waitFor(r.hostStopMeetingRecording(1)));

    // One item of the wrong type fails the whole list.
    const MeetingRoom room = roomWithAliceAndBob();
    // The list needs a real message in it, or there would be no value whose type could be broken.
    // This is also where lists turn strict: an item that is not an object was skipped above, but
    // an object with a field of the wrong type throws.
    vt::waitFor(r.sendMeetingChatMessage(room.id, u"c1"_s, u"x"_s));
    breakTypes(u"/meeting/rooms/1/chat/messages"_s);
    EXPECT_THROW(vt::waitFor(r.listMeetingChatMessages(room.id, 0)), velmora::json::JsonReadError);
    breakTypes(u"/meeting/rooms/1/members"_s);
    EXPECT_THROW(vt::waitFor(r.listMeetingMembers(room.id)), velmora::json::JsonReadError);
}

TEST_F(MeetingRepositoryTest, TheSfuSessionIsNoneOnlyWhenTheServiceHasNone)
{
    const MeetingRepository r = asAlice();
    // A 503 means that the service has no SFU, and the repository turns it into an empty optional.
    // Other failures must still throw, or a caller would take a broken call for one without an
    // SFU.
    answer(u"/meeting/calls/sfu-session"_s, 503, QJsonObject{{"message", "no sfu"}});
    EXPECT_FALSE(vt::waitFor(r.getSfuSession(u"c"_s, 1)));
    // An address alone is not enough: a blank token also gives no session.
    answer(u"/meeting/calls/sfu-session"_s, 200, QJsonObject{{"ws_url", "ws://127.0.0.1:1/sfu"}, {"token", " "}});
    EXPECT_FALSE(vt::waitFor(r.getSfuSession(u"c"_s, 1)));
    answerText(u"/meeting/calls/sfu-session"_s, u"OK"_s);
    EXPECT_FALSE(vt::waitFor(r.getSfuSession(u"c"_s, 1)));

    answer(u"/meeting/calls/sfu-session"_s, 404, QJsonObject{{"message", "call not found"}});
    EXPECT_EQ(refusalOf(r.getSfuSession(u"c"_s, 1)).first, 404);
    vt::ServiceRule slow;
    slow.path = u"/meeting/calls/sfu-session"_s;
    // The delay is ten times the client's limit of 200 ms, so the time-out comes well before the
    // reply.
    slow.delay = std::chrono::milliseconds(2000);
    slow.times = 1;
    vt::waitFor(service->addRule(slow));
    const MeetingRepository impatient(clientFor(vt::kAlice, std::chrono::milliseconds(200)));
    try {
        vt::waitFor(impatient.getSfuSession(u"c"_s, 1));
        // Reached when the time-out was turned into an empty session, the result reserved for a
        // service that has none.
        ADD_FAILURE() << "a time-out was swallowed";
    } catch (const HttpRequestError &error) {
        EXPECT_EQ(error.type(), velmora::network::HttpErrorType::receiveTimeout);
    }
}

// The archive is streamed into a temporary file beside the target and renamed over it only when the
// whole of it has come and is an archive: nothing else ever replaces an earlier file.
TEST_F(MeetingRepositoryTest, ARecordingDownloadReplacesTheFileOnlyWithAWholeArchive)
{
    const MeetingRepository r = asAlice();
    const QString path = u"/meeting/rooms/1/host/recordings/2/file"_s;
    QTemporaryDir downloads;
    const QString target = downloads.filePath(u"meeting_1_2.zip"_s);
    // Checks the contents and also the folder listing, so a temporary file left beside the target
    // would fail the step. It runs after each download that must leave the earlier file alone.
    const auto earlierFileStays = [&](const char *step) {
        EXPECT_EQ(fileBytes(target), QByteArray("earlier")) << step;
        EXPECT_EQ(QDir(downloads.path()).entryList(QDir::Files), QStringList{u"meeting_1_2.zip"_s}) << step;
    };
    QFile earlier(target);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    // Closing writes the buffered bytes to disk. Without it, fileBytes could read the file before
    // the text is there.
    earlier.close();

    // An empty body is no error: the call returns 0 bytes and the earlier file stays.
    answerText(path, u""_s, u"application/zip"_s);
    EXPECT_EQ(vt::waitFor(r.hostDownloadMeetingRecordingZip(1, 2, target)), 0);
    earlierFileStays("empty");
    answer(path, 200, QJsonObject{{"ok", true}});
    EXPECT_EQ(stateErrorOf(r.hostDownloadMeetingRecordingZip(1, 2, target)), u"invalid recording file"_s);
    earlierFileStays("not an archive");
    // 80, 75, 3 and 4 are the byte values that open a zip file, but here they arrive as JSON text
    // that begins with a bracket. The check must go by the bytes on the wire.
    answer(path, 200, QJsonArray{80, 75, 3, 4});
    EXPECT_EQ(stateErrorOf(r.hostDownloadMeetingRecordingZip(1, 2, target)), u"invalid recording file"_s);
    earlierFileStays("an array");
    // A refusal keeps its HTTP status and does not turn into the "invalid recording file" error.
    answer(path, 409, QJsonObject{{"message", "recording not completed"}});
    EXPECT_EQ(refusalOf(r.hostDownloadMeetingRecordingZip(1, 2, target)).first, 409);
    earlierFileStays("refused");
    // A folder that cannot be written.
    answerText(path, u"PK\u0005\u0006"_s + QString(18, QChar(0)), u"application/zip"_s);
    // The reply is a valid archive, so the error can only come from writing. The missing folder is
    // not created, and the test fixes just the start of the message.
    EXPECT_TRUE(stateErrorOf(r.hostDownloadMeetingRecordingZip(1, 2, downloads.filePath(u"missing/x.zip"_s)))
                    .startsWith(u"cannot write "_s));

    // The same reply is added again, so this step works whether or not the failed write above used
    // up the earlier rule.
    answerText(path, u"PK\u0005\u0006"_s + QString(18, QChar(0)), u"application/zip"_s);
    // Four signature bytes and 18 zero bytes make 22, the size of a zip file without entries.
    EXPECT_EQ(vt::waitFor(r.hostDownloadMeetingRecordingZip(1, 2, target)), 22); // an empty archive is one
    EXPECT_TRUE(fileBytes(target).startsWith("PK\x05\x06"));
    // The target is the one file left, so the temporary file was renamed and not copied.
    EXPECT_EQ(QDir(downloads.path()).entryList(QDir::Files), QStringList{u"meeting_1_2.zip"_s});
}

} // namespace
