#pragma once

namespace velmora::testservice {

class ServiceState;
struct ImStore;

// The workspace that signing in as alice shows: friends, received and sent friend requests, one blocked
// user, two direct chats and a group with history in Chinese and English (text, a quote, an image and
// a file), and the group pinned. The seeded accounts are those of ServiceState.
void seedImWorkspace(ImStore &store, ServiceState &accounts);

} // namespace velmora::testservice
