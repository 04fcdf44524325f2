#pragma once

namespace velmora::navigation {
class PageRegistry;
}

namespace velmora::im {

// "/im/rtc-call" (the router hands its page only a record whose SFU session is valid).
void registerImRtcCallPages(navigation::PageRegistry &registry);

} // namespace velmora::im
