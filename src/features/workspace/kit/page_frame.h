#pragma once

#include "features/workspace/kit/text_pair.h"

#include <QList>
#include <QMargins>

#include <functional>

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace velmora::design {
class AppTopBar;
}

namespace velmora::workspace {

// What the one frame of the workspace pages holds; `page` is laid out as, top to bottom: the design
// system's top bar (or the page's own header in its place), an optional part pinned under it, the body
// (the screen kit's scroll body around one column, or the column fixed in place), and an optional bar
// under the body; an optional floating button stands 16 px from the page's bottom-right corner. The
// page adds its content to `column`.
struct PageFrameArgs
{
    // The bar's leading button: `back` shows while there is a page to go back to and pops it (the
    // settings-style pages), `backOrHome` always shows and pops, or goes home on the first page (the
    // feature pages), `close` always shows and pops, `none` shows nothing.
    enum class Leading { back, backOrHome, close, none };

    TextPair title;                  // follows the language
    QWidget *titleWidget = nullptr;  // shown in place of the title text
    Leading leading = Leading::backOrHome;
    std::function<void()> onLeading; // what the leading button runs instead of going back
    QList<QWidget *> actions;
    bool raisedBar = false;          // the theme's raised bar instead of the feature pages' flat one
    QWidget *header = nullptr;       // the page's own header in place of the top bar
    QWidget *pinned = nullptr;
    QMargins margins{16, 16, 16, 16}; // around the column
    int spacing = 0;
    int sideInset = 0;               // on both sides of the body, outside the scroll area
    bool scrolling = true;
    QWidget *backdrop = nullptr;     // behind the body, filling it
    QWidget *bottomBar = nullptr;
    QWidget *floatingButton = nullptr;
};

struct PageFrame
{
    design::AppTopBar *topBar = nullptr; // null with a header of the page's own
    QScrollArea *scroll = nullptr;       // null when not scrolling
    QVBoxLayout *column = nullptr;
};

PageFrame makePageFrame(QWidget *page, TranslatedTexts &texts, PageFrameArgs args);

// The settings-style frame of the finance pages: the theme's raised bar with a back arrow while there is
// a page to go back to, the body inset 16 on both sides, the column 12 below the bar and 24 above its end.
PageFrameArgs settingsStyleFrame(TextPair title, QList<QWidget *> actions = {}, QWidget *bottomBar = nullptr);

} // namespace velmora::workspace
