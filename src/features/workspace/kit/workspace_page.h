#pragma once

#include "core/navigation/page.h"
#include "features/workspace/kit/text_pair.h"

#include <QList>

class QVBoxLayout;

namespace velmora::design {
class AppTopBar;
}

namespace velmora::workspace {

// The base of the workspace pages: a routed page whose texts come from TextPairs bound to texts(), so a
// change of language sets them again in place (fields keep their text, controls their selection).
class WorkspacePage : public navigation::Page
{
    Q_OBJECT
public:
    explicit WorkspacePage(state::ProviderContainer &container, QWidget *parent = nullptr);

    void retranslate() override;

    design::AppTopBar *topBar() const { return m_topBar; }

protected:
    TranslatedTexts &texts() { return m_texts; }

    // Lays the page out as most workspace pages are: the top bar with the title (following the
    // language) and the actions, a scrolling column inset 16 on the left and right, and an optional bar
    // under it. Returns the column, to which the page adds its sections.
    QVBoxLayout *setUpScrollingPage(const TextPair &title, const QList<QWidget *> &actions = {},
                                    QWidget *bottomBar = nullptr);

private:
    TranslatedTexts m_texts;
    design::AppTopBar *m_topBar = nullptr;
};

} // namespace velmora::workspace
