/*
 * Gives the workspace pages their shared set of bound texts and their frame.
 */
#include "features/workspace/kit/workspace_page.h"

namespace velmora::workspace {

WorkspacePage::WorkspacePage(state::ProviderContainer &container, QWidget *parent)
    : Page(container, parent)
{
}

void WorkspacePage::retranslate() { m_texts.apply(); }

PageFrame WorkspacePage::setUpFrame(PageFrameArgs args)
{
    // Kept as well as returned, because topBar() reads the stored frame.
    m_frame = makePageFrame(this, m_texts, std::move(args));
    return m_frame;
}

} // namespace velmora::workspace
