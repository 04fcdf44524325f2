/*
 * Ties the route names of the contracts flow to their page classes. Each registration stores a
 * small factory that builds a new page from the state container when the registry calls it, so
 * registering creates no page.
 */
#include "features/workspace/contracts/contract_pages.h"

#include "core/navigation/page_registry.h"
#include "features/workspace/contracts/contract_archive_page.h"
#include "features/workspace/contracts/contract_center_page.h"
#include "features/workspace/contracts/contract_edit_step1_page.h"
#include "features/workspace/contracts/contract_edit_step2_page.h"
#include "features/workspace/contracts/contract_generation_pages.h"
#include "features/workspace/contracts/contract_sign_pages.h"
#include "features/workspace/contracts/contract_verify_pages.h"

namespace velmora::workspace {

namespace {

// The page class must be constructible from the container alone. The factory ignores the route
// match, so a page learns nothing from it, and the page is returned without a parent.
template<typename P>
void addPage(navigation::PageRegistry &registry, const char *name)
{
    registry.add(QString::fromLatin1(name), [](const navigation::RouteMatch &, state::ProviderContainer &container) {
        return new P(container);
    });
}

} // namespace

void registerContractPages(navigation::PageRegistry &registry)
{
    // These are route names, not paths: "contractGenerate" is a different string from the location
    // "/contracts/generate", so the two cannot be swapped.
    addPage<ContractCenterPage>(registry, "contracts");
    addPage<ContractGenerationStep1Page>(registry, "contractGenerate");
    addPage<ContractGenerationStep2Page>(registry, "contractGenerateReview");
    addPage<ContractEditStep1Page>(registry, "contractEdit");
    addPage<ContractEditStep2Page>(registry, "contractEditClauses");
    addPage<ContractVerifyPendingPage>(registry, "contractVerifyPending");
    addPage<ContractVerifyResultPage>(registry, "contractVerifyResult");
    addPage<ContractSignPage>(registry, "contractSign");
    addPage<ContractSignedSuccessPage>(registry, "contractSignedSuccess");
    addPage<ContractArchivePage>(registry, "contractArchive");
}

} // namespace velmora::workspace
