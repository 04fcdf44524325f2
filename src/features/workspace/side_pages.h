#pragma once

namespace velmora::navigation {
class PageRegistry;
}

namespace velmora::workspace {

// Registers the workspace's side pages: the message centre, help, identity, evidence, customer,
// device, support and partner matching pages.
void registerSidePages(navigation::PageRegistry &registry);

} // namespace velmora::workspace
