/*
 * Assembles a page from its arguments in one pass, adding parts to a single vertical layout, so
 * the order of the calls is the order on screen. Optional parts that are null are skipped, and the
 * body takes the height the others leave. The floating button stays out of the layout: an event
 * filter owned by the page positions it.
 */
#include "features/workspace/kit/page_frame.h"

#include "design_system/components/app_top_bar.h"
#include "screen_kit/scroll_body.h"

#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace velmora::workspace {
namespace {

constexpr int kFloatingButtonMargin = 16;

// Keeps a floating button at the bottom-right corner of the page it floats over.
class FloatingButtonPlacer : public QObject
{
public:
    // The page owns the placer, so it needs no other owner and goes when the page goes.
    FloatingButtonPlacer(QWidget *page, QWidget *button)
        : QObject(page)
        , m_page(page)
        , m_button(button)
    {
        // As a child of the page, the button is placed in the page's own coordinates.
        button->setParent(page);
        page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Resize follows changes of size and Show covers the moment the page appears. The button
        // is checked too, since it can be deleted before the page.
        if (watched == m_page && (event->type() == QEvent::Resize || event->type() == QEvent::Show) && m_button) {
            // The hint is read each time, so a button whose hint has changed is placed right at
            // the next event. On a 400 by 800 page, a 56 by 56 button goes to x = 400 - 16 - 56 =
            // 328 and y = 800 - 16 - 56 = 728.
            const QSize hint = m_button->sizeHint();
            m_button->setGeometry(m_page->width() - kFloatingButtonMargin - hint.width(),
                                  m_page->height() - kFloatingButtonMargin - hint.height(), hint.width(),
                                  hint.height());
            // The parts in the layout are its siblings and could otherwise cover it.
            m_button->raise();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *m_page;
    QPointer<QWidget> m_button;
};

// Leading::none leaves the switch and ends at the hidden button, as would a value outside the
// enum.
design::AppTopBar::BackButton backButtonFor(PageFrameArgs::Leading leading)
{
    switch (leading) {
    case PageFrameArgs::Leading::back:
        return design::AppTopBar::BackButton::whenCanPop;
    case PageFrameArgs::Leading::backOrHome:
        return design::AppTopBar::BackButton::alwaysGoHomeWhenRoot;
    case PageFrameArgs::Leading::close:
        return design::AppTopBar::BackButton::close;
    case PageFrameArgs::Leading::none:
        break;
    }
    return design::AppTopBar::BackButton::hidden;
}

design::AppTopBar *topBarFor(TranslatedTexts &texts, PageFrameArgs &args)
{
    auto *bar = new design::AppTopBar(args.title.text(), args.actions);
    if (!args.raisedBar)
        bar->setElevation(0);
    bar->setBackButton(backButtonFor(args.leading));
    // The action is moved out, so args.onLeading must not be used after this call.
    if (args.onLeading)
        bar->setLeadingAction(std::move(args.onLeading));
    // With a title widget no title binding is made, so that widget has to follow the language by
    // itself.
    if (args.titleWidget)
        bar->setTitleWidget(args.titleWidget);
    else
        texts.bind([bar = QPointer<design::AppTopBar>(bar), title = args.title] {
            if (bar)
                bar->setTitle(title.text());
        });
    return bar;
}

} // namespace

PageFrame makePageFrame(QWidget *page, TranslatedTexts &texts, PageFrameArgs args)
{
    PageFrame frame;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // With a header no bar is built, so the title, its widget, the leading button and the actions
    // go unused, and frame.topBar stays null.
    if (args.header) {
        layout->addWidget(args.header);
    } else {
        frame.topBar = topBarFor(texts, args);
        layout->addWidget(frame.topBar);
    }
    if (args.pinned)
        layout->addWidget(args.pinned);

    auto *content = new QWidget;
    frame.column = new QVBoxLayout(content);
    frame.column->setContentsMargins(args.margins);
    frame.column->setSpacing(args.spacing);
    QWidget *body = content;
    if (args.scrolling) {
        frame.scroll = kit::scrollBody(content);
        body = frame.scroll;
    }
    if (args.backdrop) {
        // The backdrop lies behind the body only.
        auto *stacked = new QWidget;
        auto *stack = new QStackedLayout(stacked);
        // StackAll shows both widgets at once, where the default mode would show only the current
        // one.
        stack->setStackingMode(QStackedLayout::StackAll);
        stack->addWidget(body);
        stack->addWidget(args.backdrop);
        stack->setCurrentWidget(body);
        body->raise();
        // From here the body is the wrapper, so the code below treats a page with a backdrop like
        // one without.
        body = stacked;
    }
    auto *inset = new QVBoxLayout;
    inset->setContentsMargins(args.sideInset, 0, args.sideInset, 0);
    inset->addWidget(body);
    // The stretch of 1 gives the body the spare height, which keeps the bottom bar at the lower
    // edge.
    layout->addLayout(inset, 1);
    if (args.bottomBar)
        layout->addWidget(args.bottomBar);
    if (args.floatingButton)
        new FloatingButtonPlacer(page, args.floatingButton);
    return frame;
}

PageFrameArgs settingsStyleFrame(TextPair title, QList<QWidget *> actions, QWidget *bottomBar)
{
    // Fields not named here keep their defaults, so the body scrolls. The side margins of the
    // column are 0 because the inset already supplies the 16 on each side.
    return {.title = std::move(title),
            .leading = PageFrameArgs::Leading::back,
            .actions = std::move(actions),
            .raisedBar = true,
            .margins = {0, 12, 0, 24},
            .sideInset = 16,
            .bottomBar = bottomBar};
}

} // namespace velmora::workspace
