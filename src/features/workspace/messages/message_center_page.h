#pragma once

#include "features/workspace/kit/workspace_page.h"

class QVBoxLayout;

namespace velmora::design {
class UnderlineScrollTabRow;
}

namespace velmora::workspace {

class MessageCard;

// The business message centre at "/messages": the bar with the bell, the header with the fixed count
// and the tabs, and the notifications of the selected tab. Two notifications open the negotiation list
// and the contract centre; the third and the bell only show notices. Opens on "all" every time.
class MessageCenterPage : public WorkspacePage
{
    Q_OBJECT
public:
    explicit MessageCenterPage(state::ProviderContainer &container, QWidget *parent = nullptr);

    int selectedTab() const { return m_tab; }
    design::UnderlineScrollTabRow *tabRow() const { return m_tabs; }
    QList<MessageCard *> cards() const { return m_cards; }

    void retranslate() override;

private:
    void _selectTab(int tab);
    void rebuildTabs();
    void rebuildCards();

    int m_tab = 0;
    QVBoxLayout *m_tabSlot = nullptr;
    design::UnderlineScrollTabRow *m_tabs = nullptr;
    QVBoxLayout *m_list = nullptr;
    QList<MessageCard *> m_cards;
};

} // namespace velmora::workspace
