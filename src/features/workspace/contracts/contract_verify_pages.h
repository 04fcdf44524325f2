#pragma once

#include "design_system/utils/icons.h"
#include "features/workspace/contracts/contract_page.h"

namespace velmora::workspace {

// "/contracts/verify/pending": a fixed verification in progress (75%, never moving) and the button that
// puts the result in this page's place. Object names: "verifyProgress", "verifyPendingHash",
// "verifyPreview", "verifyComplete".
class ContractVerifyPendingPage : public ContractPage
{
    Q_OBJECT
public:
    explicit ContractVerifyPendingPage(state::ProviderContainer &container, QWidget *parent = nullptr);

private:
    QWidget *_smallInfoCard(design::Icon icon, const TextPair &label, const TextPair &value);
    QWidget *_authenticityGrid();
    QWidget *_previewCard();
};

// "/contracts/verify/result": the fixed result with its hash (copied by the copy icon), score ring, block
// and timestamp, and the way on to signing. Object names: "verifyHash", "verifyCopy", "verifyScoreRing",
// "verifyDownload", "verifyShare", "verifyContinueSign".
class ContractVerifyResultPage : public ContractPage
{
    Q_OBJECT
public:
    static const QString kHash;

    explicit ContractVerifyResultPage(state::ProviderContainer &container, QWidget *parent = nullptr);

private:
    void copyHash();
    QWidget *_scoreCard();
    QWidget *_blockCard();
};

} // namespace velmora::workspace
