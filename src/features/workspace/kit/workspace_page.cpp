#include "features/workspace/kit/workspace_page.h"

namespace velmora::workspace {

WorkspacePage::WorkspacePage(state::ProviderContainer &container, QWidget *parent)
    : Page(container, parent)
{
}

void WorkspacePage::retranslate() { m_texts.apply(); }

} // namespace velmora::workspace
