#pragma once

#include "features/workspace/kit/text_pair.h"

namespace velmora::design {
class SearchInput;
}

namespace velmora::workspace {

// What a demonstration search reports for a submitted text: the text as typed, or the hint when the
// text is empty after trimming blanks (the blanks of a non-empty text stay).
QString demoSearchNoticeLabel(const QString &submitted, const QString &hint);

// A search field that searches nothing: its hint follows the language, and Enter shows the demonstration
// notice with demoSearchNoticeLabel(). What was typed stays across notices and language switches.
design::SearchInput *makeDemoSearchField(TranslatedTexts &texts, const TextPair &hint, QWidget *parent);

} // namespace velmora::workspace
