#pragma once

#include "features/workspace/kit/workspace_page.h"

namespace velmora::design {
class SearchInput;
}

namespace velmora::workspace {

class ChipRow;

// The help centre at "/help" (also open to a signed-out user): the greeting, a search field, the help
// categories, the integrity badge and the popular articles. Searching, choosing a category and opening
// an article only show demonstration notices. Opens on the first category every time.
class HelpCenterPage : public WorkspacePage
{
    Q_OBJECT
public:
    explicit HelpCenterPage(state::ProviderContainer &container, QWidget *parent = nullptr);

    static QList<TextPair> categories();
    static QList<TextPair> popularArticles();

    int selectedCategory() const { return m_category; }
    design::SearchInput *searchField() const { return m_search; }
    ChipRow *categoryChips() const { return m_chips; }
    QList<QWidget *> articleTiles() const { return m_articles; }

private:
    void _selectCategory(int index);

    int m_category = 0;
    design::SearchInput *m_search = nullptr;
    ChipRow *m_chips = nullptr;
    QList<QWidget *> m_articles;
};

} // namespace velmora::workspace
