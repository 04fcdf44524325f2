/*
 * Nests a content column, an optional scroll area and the scaffold inside a page, and returns
 * pointers to the parts the page works with.
 */
#include "features/workspace/kit/feature_list_frame.h"

#include "design_system/components/app_top_bar.h"
#include "design_system/components/page_scaffold.h"
#include "screen_kit/scroll_body.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora::workspace {

FeatureListFrame makeFeatureListFrame(QWidget *page, TranslatedTexts &texts, FeatureListFrameArgs args)
{
    FeatureListFrame frame;
    auto *content = new QWidget;
    frame.column = new QVBoxLayout(content);
    frame.column->setContentsMargins(args.margins);
    frame.column->setSpacing(0);

    // The scaffold takes either the bare column or the scroll area around it.
    QWidget *body = content;
    if (args.scrolling) {
        frame.scroll = kit::scrollBody(content);
        body = frame.scroll;
    }
    frame.scaffold = new design::FeatureListScaffold(args.title.text(), body, args.actions, nullptr, page);
    // The guarded pointer lets the binding run harmlessly after the bar is gone.
    texts.bind([bar = QPointer<design::AppTopBar>(frame.scaffold->topBar()), title = args.title] {
        if (bar)
            bar->setTitle(title.text());
    });

    // A widget holds one layout, so the page must not have its own yet.
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame.scaffold);
    return frame;
}

} // namespace velmora::workspace
