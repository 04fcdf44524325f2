#pragma once

#include "features/workspace/kit/text_pair.h"

#include <QList>
#include <QMargins>

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace velmora::design {
class FeatureListScaffold;
}

namespace velmora::workspace {

// The frame of a workspace page on the feature scaffold, filling `page`: the bar's title follows the
// language, and the body is a column with `margins` around it, inside a vertical scroll area unless
// `scrolling` is false. The page adds its content to `column`.
struct FeatureListFrame
{
    design::FeatureListScaffold *scaffold = nullptr;
    QScrollArea *scroll = nullptr; // null when not scrolling
    QVBoxLayout *column = nullptr;
};

struct FeatureListFrameArgs
{
    TextPair title;
    QMargins margins{16, 16, 16, 16};
    QList<QWidget *> actions = {};
    bool scrolling = true;
};

FeatureListFrame makeFeatureListFrame(QWidget *page, TranslatedTexts &texts, FeatureListFrameArgs args);

} // namespace velmora::workspace
