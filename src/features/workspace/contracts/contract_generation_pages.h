#pragma once

#include "features/workspace/contracts/contract_page.h"

namespace velmora::workspace {

// "/contracts/generate": two base templates (the first selected when the page opens) and two party
// fields that nothing reads; "继续审阅"/"Continue to review" pushes the review. Object names:
// "templateTile:<index>", "partyA", "partyB", "generateContinue".
class ContractGenerationStep1Page : public ContractPage
{
    Q_OBJECT
public:
    explicit ContractGenerationStep1Page(state::ProviderContainer &container, QWidget *parent = nullptr);

    int selectedTemplate() const { return m_selected; }

private:
    void selectTemplate(int index);

    int m_selected = 0;
    QList<QWidget *> m_tiles;
};

// "/contracts/generate/review": the same placeholder text whatever was chosen; "返回"/"Back" pops,
// "完成"/"Finish" goes to the centre. Object names: "reviewText", "generateBack", "generateFinish".
class ContractGenerationStep2Page : public ContractPage
{
    Q_OBJECT
public:
    explicit ContractGenerationStep2Page(state::ProviderContainer &container, QWidget *parent = nullptr);

    // The review's text in one language.
    static QString reviewText(bool chinese);
};

} // namespace velmora::workspace
