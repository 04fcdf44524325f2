#pragma once

#include "features/workspace/kit/workspace_page.h"

namespace velmora::design {
class SearchInput;
}

namespace velmora::workspace {

// The negotiation list at "/negotiations": the heading, a search field that only answers with the
// demonstration notice, and the two sample negotiations, each opening its room. The bar's
// "视频会议"/"Video meeting" opens the meeting hub. Reads and writes no data.
//
// Object names: "negotiationsVideoMeeting", "negotiationsSearch", "negotiationRow:<id>".
class NegotiationListPage : public WorkspacePage
{
    Q_OBJECT
public:
    explicit NegotiationListPage(state::ProviderContainer &container, QWidget *parent = nullptr);

    design::SearchInput *searchField() const { return m_search; }

private:
    design::SearchInput *m_search = nullptr;
};

} // namespace velmora::workspace
