#pragma once

#include "features/workspace/kit/workspace_page.h"

namespace velmora::design {
class PartnerCard;
}

namespace velmora::workspace {

// The recommended partners with their match scores at "/resources". Static: no actions, no state.
class ResourceMatchingPage : public WorkspacePage
{
    Q_OBJECT
public:
    explicit ResourceMatchingPage(state::ProviderContainer &container, QWidget *parent = nullptr);
    QList<design::PartnerCard *> cards() const { return m_cards; }

private:
    QList<design::PartnerCard *> m_cards;
};

// The matching tab at "/matching": the partners with their verification notes. Static: no actions,
// no state.
class MatchingPage : public WorkspacePage
{
    Q_OBJECT
public:
    explicit MatchingPage(state::ProviderContainer &container, QWidget *parent = nullptr);
    QList<design::PartnerCard *> cards() const { return m_cards; }

private:
    QList<design::PartnerCard *> m_cards;
};

} // namespace velmora::workspace
