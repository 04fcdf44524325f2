#pragma once

namespace velmora::navigation {
class PageRegistry;
}

namespace velmora::workspace {

// Registers the ten pages of the contracts flow: "contracts", "contractGenerate",
// "contractGenerateReview", "contractEdit", "contractEditClauses", "contractVerifyPending",
// "contractVerifyResult", "contractSign", "contractSignedSuccess" and "contractArchive".
void registerContractPages(navigation::PageRegistry &registry);

} // namespace velmora::workspace
