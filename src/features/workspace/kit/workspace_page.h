#pragma once

#include "core/navigation/page.h"
#include "features/workspace/kit/text_pair.h"

namespace velmora::workspace {

// The base of the workspace pages: a routed page whose texts come from TextPairs bound to texts(), so a
// change of language sets them again in place (fields keep their text, controls their selection).
class WorkspacePage : public navigation::Page
{
    Q_OBJECT
public:
    explicit WorkspacePage(state::ProviderContainer &container, QWidget *parent = nullptr);

    void retranslate() override;

protected:
    TranslatedTexts &texts() { return m_texts; }

private:
    TranslatedTexts m_texts;
};

} // namespace velmora::workspace
