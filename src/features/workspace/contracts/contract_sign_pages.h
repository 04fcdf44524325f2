#pragma once

#include "design_system/utils/icons.h"
#include "features/workspace/contracts/contract_page.h"

namespace velmora::workspace {

// "/contracts/sign": the contract summary, the certificate row, a signature area that records nothing,
// and "确认签名"/"Confirm signature", which puts the signed confirmation in this page's place. Object
// names: "signClear", "signPad", "signConfirm".
class ContractSignPage : public ContractPage
{
    Q_OBJECT
public:
    explicit ContractSignPage(state::ProviderContainer &container, QWidget *parent = nullptr);

private:
    QWidget *_kv(const TextPair &label, const TextPair &value);
    QWidget *_summaryGrid();
    QWidget *_caRow();
};

// "/contracts/signed-success": the fixed signed confirmation. Its close icon and "返回合同中心"/"Back to
// contract center" go to the centre; "合同归档"/"Contract archive" pushes the archive. Object names:
// "detailLabel:<index>", "signedDownload", "signedViewOriginal", "signedArchive", "signedBackToCentre".
class ContractSignedSuccessPage : public ContractPage
{
    Q_OBJECT
public:
    explicit ContractSignedSuccessPage(state::ProviderContainer &container, QWidget *parent = nullptr);

private:
    QWidget *_detailTile(int index, const TextPair &label, const TextPair &value, bool mono);
    QWidget *_iconDetail(int index, const TextPair &label, design::Icon icon, const TextPair &value);
    QWidget *_infoChip(design::Icon icon, const TextPair &title, const TextPair &text);
    design::StyledLabel *upperLabel(int index, const TextPair &text);
};

} // namespace velmora::workspace
