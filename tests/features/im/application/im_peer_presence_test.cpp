// The presence table: what each write publishes, and when it publishes nothing.

#include "features/im/application/im_peer_presence.h"

#include "core/state/provider_container.h"

#include <gtest/gtest.h>

using namespace velmora::im;

namespace {

// Builds a conversation with just the three fields the presence table looks at. Peer and flag are
// optional so that a test can leave either out.
ImConversation conversation(const char *type, std::optional<qint64> peer, std::optional<bool> online)
{
    ImConversation c;
    c.type = QString::fromLatin1(type);
    c.peerUserId = peer;
    c.peerOnline = online;
    return c;
}

class ImPeerPresenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Records each published map. Listening does not deliver the current value, as the first
        // test relies on when it expects an empty list.
        watch = container.listen(imPeerPresenceProvider, [this](const ImPresenceMap &map) { published.append(map); });
    }

    ImPeerPresence &presence() { return container.notifier(imPeerPresenceProvider); }

    velmora::state::ProviderContainer container;
    QList<ImPresenceMap> published;
    // Declared last and so destroyed first: the listener is gone before the list it appends to and
    // the container it listens to.
    velmora::state::Subscription watch;
};

TEST_F(ImPeerPresenceTest, SetOnlinePublishesEveryWriteOfAUserAboveZero)
{
    EXPECT_TRUE(container.read(imPeerPresenceProvider).isEmpty());
    // Zero and negative numbers are not user ids; such a write is ignored and publishes nothing.
    presence().setOnline(0, true);
    presence().setOnline(-3, true);
    EXPECT_TRUE(published.isEmpty());

    presence().setOnline(1002, true);
    presence().setOnline(1002, true); // the same state is published again
    presence().setOnline(1003, false);
    ASSERT_EQ(published.size(), 3);
    EXPECT_EQ(published[0], (ImPresenceMap{{1002, true}}));
    EXPECT_EQ(published[2], (ImPresenceMap{{1002, true}, {1003, false}}));
}

TEST_F(ImPeerPresenceTest, ASnapshotPublishesOnlyWhenADirectPeersStateChanges)
{
    presence().setOnline(1002, true);
    presence().setOnline(1009, true); // not in the list below: kept
    // Drops the two publications of the preparation, so that what follows counts from zero while
    // the table keeps its entries.
    published.clear();

    const QList<ImConversation> unchanged{
        conversation("direct", 1002, true),
        conversation("group", 1003, true),   // groups carry no presence
        conversation("Direct", 1004, true),  // only the exact type counts
        conversation("direct", 1005, {}),    // no flag
        conversation("direct", {}, true),    // no peer
        conversation("direct", 0, true),
    };
    presence().applyConversationSnapshot(unchanged);
    presence().applyConversationSnapshot({});
    EXPECT_TRUE(published.isEmpty());

    // Two peers change, one flipped and one new, yet the whole snapshot is published as a single
    // map. User 1009 is absent from the snapshot and keeps its state.
    presence().applyConversationSnapshot({conversation("direct", 1002, false), conversation("direct", 1006, true)});
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published[0], (ImPresenceMap{{1002, false}, {1006, true}, {1009, true}}));
}

TEST_F(ImPeerPresenceTest, ClearStartsAfreshForTheNextUser)
{
    presence().setOnline(1002, true);
    presence().clear();
    ASSERT_EQ(published.size(), 2);
    EXPECT_TRUE(published[1].isEmpty());

    // The same state as before the clear is applied again, and it counts as a change because the
    // table is empty.
    presence().applyConversationSnapshot({conversation("direct", 1002, true)});
    EXPECT_EQ(container.read(imPeerPresenceProvider), (ImPresenceMap{{1002, true}}));
}

} // namespace
