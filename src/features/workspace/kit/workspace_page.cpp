#include "features/workspace/kit/workspace_page.h"

#include "design_system/components/app_top_bar.h"
#include "design_system/components/page_scaffold.h"
#include "screen_kit/scroll_body.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora::workspace {

WorkspacePage::WorkspacePage(state::ProviderContainer &container, QWidget *parent)
    : Page(container, parent)
{
}

void WorkspacePage::retranslate() { m_texts.apply(); }

QVBoxLayout *WorkspacePage::setUpScrollingPage(const TextPair &title, const QList<QWidget *> &actions,
                                               QWidget *bottomBar)
{
    m_topBar = new design::AppTopBar(title.text(), actions);
    m_texts.bind([bar = QPointer<design::AppTopBar>(m_topBar), title] {
        if (bar)
            bar->setTitle(title.text());
    });
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 24);
    column->setSpacing(0);
    auto *scroll = kit::scrollBody(content);
    scroll->setObjectName(QStringLiteral("workspaceScroll"));
    auto *scaffold = new design::PageScaffold(m_topBar, scroll, bottomBar, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);
    return column;
}

} // namespace velmora::workspace
