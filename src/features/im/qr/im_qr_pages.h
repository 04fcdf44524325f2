#pragma once

namespace velmora::navigation {
class PageRegistry;
}

namespace velmora::im {

// Registers the my-QR-code page ("imMyQr") and the scan page ("imQrScan").
void registerImQrPages(navigation::PageRegistry &registry);

} // namespace velmora::im
