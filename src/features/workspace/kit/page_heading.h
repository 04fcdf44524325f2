#pragma once

#include "features/workspace/kit/text_pair.h"

#include <QColor>

class QVBoxLayout;

namespace velmora::workspace {

// A page's opening lines into `column`: the bold large title in `titleColor`, a gap of 8, the grey line
// under it, and a gap of 24 before what follows.
void addPageHeading(QVBoxLayout *column, TranslatedTexts &texts, const TextPair &title, const QColor &titleColor,
                    const TextPair &line);

} // namespace velmora::workspace
