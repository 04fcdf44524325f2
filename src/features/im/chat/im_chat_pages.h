#pragma once

namespace velmora::navigation {
class PageRegistry;
}

namespace velmora::im {

// Registers the conversation screen ("imChat").
void registerImChatPages(navigation::PageRegistry &registry);

} // namespace velmora::im
