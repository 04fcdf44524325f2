#pragma once

#include "core/navigation/page.h"
#include "features/workspace/kit/page_frame.h"
#include "features/workspace/kit/text_pair.h"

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

    // The top bar of the page's frame; null before the frame is set up and with a header of its own.
    design::AppTopBar *topBar() const { return m_frame.topBar; }

protected:
    TranslatedTexts &texts() { return m_texts; }

    // Lays the page out in the workspace's one page frame (page_frame.h); the page fills the column.
    PageFrame setUpFrame(PageFrameArgs args);

private:
    TranslatedTexts m_texts;
    PageFrame m_frame;
};

} // namespace velmora::workspace
