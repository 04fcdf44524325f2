// The three-client video meeting through an outage of the whole service: the service hangs (its process
// stopped, every socket left open, no packet forwarded). Hung 30 s, each page says the connection is lost
// soon after the hang begins and never claims to be connected while it lasts; after the resume every
// member's picture moves again on every stage, and the pages say connected again. Hung 10 s, each member
// sends the SFU one ICE-restart offer and every picture moves again within 5 s of the resume. On every SFU
// socket of either, the client's first negotiation frame is its offer.

#include "meeting_clients_suite.h"

#include "support/hung_process.h"
#include "support/sfu_wire.h"

#include <QMap>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

using namespace velmora;
using namespace velmora::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The sanitized build's clients are several times slower.
constexpr int kSlowdown = VELMORA_SANITIZED_BUILD ? 3 : 1;
constexpr auto kHang = 30s;
constexpr auto kShortHang = 10s;
// How soon after the hang begins each page says the connection is lost, and how soon after the resume
// every picture moves again (after the short hang, sooner).
constexpr auto kLostShown = 5s * kSlowdown;
constexpr auto kPicturesBack = 10s * kSlowdown;
constexpr auto kPicturesBackAfterShortHang = 5s * kSlowdown;
// How long the test keeps watching for the pictures before it gives up on them: past the limit, so that
// a failure says how late they came.
constexpr auto kPicturesWatched = 40s * kSlowdown;
// "Moving": frames shown on the stage since the resume.
constexpr quint64 kMovingFrames = 20;

struct Person
{
    ChatClientProcess *process;
    SeedUser user;
};

// One member's picture on one viewer's stage, followed from the resume: the frames the stage has shown
// of it since then (a renderer made again counts from its start).
struct PictureWatch
{
    Person viewer;
    SeedUser member;
    std::optional<quint64> last;
    quint64 moved = 0;
    std::optional<double> backAfter; // seconds from the resume to kMovingFrames
};

class MeetingServiceOutageTest : public MeetingClientsSuite
{
protected:
    // Alice hosts with her camera on, Bob and Carol join and turn theirs on: everyone sees both others' pictures
    // and says connected. Gives every picture of every stage to watch.
    std::vector<PictureWatch> holdMeeting(const std::array<Person, 3> &people)
    {
        ChatClientProcess &alice = *people[0].process;
        ChatClientProcess &bob = *people[1].process;
        ChatClientProcess &carol = *people[2].process;
        const StartedMeeting meeting = host(alice);
        joinsByInvitation(bob, meeting);
        joinsByNumber(carol, meeting);
        bob.run(u"meeting-camera on"_s, kStep);
        carol.run(u"meeting-camera on"_s, kStep);
        std::vector<PictureWatch> pictures;
        for (const Person &viewer : people) {
            for (const Person &other : people) {
                if (other.user.id != viewer.user.id) {
                    EXPECT_NO_THROW(seesVideo(*viewer.process, other.user))
                        << viewer.user.userName << " watching " << other.user.userName;
                    pictures.push_back({viewer, other.user});
                }
            }
            EXPECT_TRUE(saysConnected(statusLine(*viewer.process))) << viewer.user.userName;
        }
        return pictures;
    }

    // Watches every picture from `resumed` until each has moved again (or kPicturesWatched has passed), and
    // fails for each that did not within `limit`. True when all moved again.
    bool expectPicturesBack(const std::array<Person, 3> &people, std::vector<PictureWatch> &pictures,
                            std::chrono::steady_clock::time_point resumed, std::chrono::seconds limit)
    {
        const auto allBack = [&pictures] {
            return std::all_of(pictures.cbegin(), pictures.cend(),
                               [](const PictureWatch &watch) { return watch.backAfter.has_value(); });
        };
        while (!allBack() && std::chrono::steady_clock::now() - resumed < kPicturesWatched) {
            for (const Person &viewer : people) {
                const QMap<qint64, std::optional<quint64>> frames = stageFrames(*viewer.process);
                for (PictureWatch &watch : pictures) {
                    if (watch.viewer.user.id != viewer.user.id || watch.backAfter)
                        continue;
                    const std::optional<quint64> now = frames.value(watch.member.id);
                    if (now && watch.last)
                        watch.moved += *now >= *watch.last ? *now - *watch.last : *now;
                    watch.last = now;
                    if (watch.moved >= kMovingFrames)
                        watch.backAfter = secondsSince(resumed);
                }
            }
            std::this_thread::sleep_for(100ms);
        }
        for (const PictureWatch &watch : pictures) {
            if (!watch.backAfter) {
                ADD_FAILURE() << watch.member.userName << "'s picture never moved again on " << watch.viewer.user.userName
                              << "'s stage (" << watch.moved << " frames in "
                              << std::chrono::duration<double>(kPicturesWatched).count() << " s after the resume)";
                continue;
            }
            std::printf("%s's picture moved again on %s's stage %.1f s after the resume\n", watch.member.userName,
                        watch.viewer.user.userName, *watch.backAfter);
            EXPECT_LE(*watch.backAfter, std::chrono::duration<double>(limit).count())
                << watch.member.userName << " on " << watch.viewer.user.userName << "'s stage";
        }
        if (allBack())
            return true;
        for (const Person &viewer : people) {
            std::printf("%s's page says %s %.1f s after the resume\n", viewer.user.userName,
                        qPrintable(statusLine(*viewer.process)), secondsSince(resumed));
        }
        return false;
    }
};

TEST_F(MeetingServiceOutageTest, AServiceThatHangsThirtySecondsLeavesEveryPageSayingLostThenEveryPictureMovesAgain)
{
    auto alice = person(kAlice, false);
    auto bob = person(kBob, false);
    auto carol = person(kCarol, false);
    const std::array<Person, 3> people{Person{alice.get(), kAlice}, Person{bob.get(), kBob},
                                       Person{carol.get(), kCarol}};
    std::vector<PictureWatch> pictures = holdMeeting(people);
    ASSERT_FALSE(::testing::Test::HasFailure());

    // The hang: each page says lost within the limit, and none says connected again while it lasts.
    HungProcess hung(service->processId());
    const auto hangBegan = std::chrono::steady_clock::now();
    std::array<std::optional<double>, 3> lostAfter, connectedAgainAfter;
    std::array<QString, 3> lastLine;
    while (std::chrono::steady_clock::now() - hangBegan < kHang) {
        for (size_t i = 0; i < people.size(); ++i) {
            lastLine[i] = statusLine(*people[i].process);
            if (!lostAfter[i] && saysLost(lastLine[i]))
                lostAfter[i] = secondsSince(hangBegan);
            if (lostAfter[i] && !connectedAgainAfter[i] && saysConnected(lastLine[i]))
                connectedAgainAfter[i] = secondsSince(hangBegan);
        }
        std::this_thread::sleep_for(50ms);
    }
    hung.resume();
    const auto resumed = std::chrono::steady_clock::now();
    for (size_t i = 0; i < people.size(); ++i) {
        const char *name = people[i].user.userName;
        if (!lostAfter[i]) {
            ADD_FAILURE() << name << "'s page never said lost during the hang; at its end: " << qPrintable(lastLine[i]);
            continue;
        }
        std::printf("%s's page said lost %.1f s into the hang\n", name, *lostAfter[i]);
        EXPECT_LE(*lostAfter[i], std::chrono::duration<double>(kLostShown).count()) << name;
        EXPECT_FALSE(connectedAgainAfter[i].has_value())
            << name << "'s page said connected again " << connectedAgainAfter[i].value_or(0) << " s into the hang";
    }

    // Every picture moves again on every stage.
    if (!expectPicturesBack(people, pictures, resumed, kPicturesBack))
        return;

    // The pages say connected again, and the pictures keep moving.
    for (const Person &viewer : people) {
        QString line;
        EXPECT_TRUE(eventually([&] { return saysConnected(line = statusLine(*viewer.process)); }, kStep))
            << viewer.user.userName << "'s page says " << qPrintable(line);
        for (const Person &other : people) {
            if (other.user.id != viewer.user.id) {
                EXPECT_NO_THROW(seesVideo(*viewer.process, other.user))
                    << viewer.user.userName << " watching " << other.user.userName;
            }
        }
    }
    EXPECT_EQ(socketsNotOpenedByAnOffer(velmora::testing::waitFor(service->sfuSockets())), QStringList());
}

// Hung 10 s, shorter than the clients' socket limits: each member sends the SFU one ICE-restart offer for the
// hang, on whichever socket, and every picture moves again within 5 s of the resume.
TEST_F(MeetingServiceOutageTest, AServiceThatHangsTenSecondsGetsOneRestartOfferFromEachMemberAndEveryPictureSoon)
{
    auto alice = person(kAlice, false);
    auto bob = person(kBob, false);
    auto carol = person(kCarol, false);
    const std::array<Person, 3> people{Person{alice.get(), kAlice}, Person{bob.get(), kBob},
                                       Person{carol.get(), kCarol}};
    std::vector<PictureWatch> pictures = holdMeeting(people);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const QList<int> before = frameCounts(velmora::testing::waitFor(service->sfuSockets()));

    {
        HungProcess hung(service->processId());
        std::this_thread::sleep_for(kShortHang);
    }
    const auto resumed = std::chrono::steady_clock::now();
    expectPicturesBack(people, pictures, resumed, kPicturesBackAfterShortHang);

    const QList<QJsonObject> sockets = velmora::testing::waitFor(service->sfuSockets());
    for (const Person &member : people)
        EXPECT_EQ(offersSince(sockets, member.user.id, before), 1) << member.user.userName;
    EXPECT_EQ(socketsNotOpenedByAnOffer(sockets), QStringList());
}

} // namespace
