#pragma once

#include "features/workspace/kit/workspace_page.h"

namespace velmora::design {
class StyledLabel;
}

namespace velmora::workspace {

// The session summary at "/negotiations/:negotiationId/summary": the same fixed summary for every
// negotiation, only the heading carries the id. The close icon and "返回首页"/"Return to home" go to "/",
// which makes the home dashboard the whole stack.
//
// Object names: "negotiationSummaryClose", "negotiationSummaryHeading", "negotiationSummaryHome".
class NegotiationSummaryPage : public WorkspacePage
{
    Q_OBJECT
public:
    NegotiationSummaryPage(state::ProviderContainer &container, QString negotiationId, QWidget *parent = nullptr);

    const QString &negotiationId() const { return m_negotiationId; }

private:
    void goHome();

    QString m_negotiationId;
};

} // namespace velmora::workspace
