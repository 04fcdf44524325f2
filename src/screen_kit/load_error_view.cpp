/*
 * Builds the whole-page load error from a placeholder pane in a transparent scroll area, with two
 * ways into the same reload: the pane's button and pulling down.
 */
#include "screen_kit/load_error_view.h"

#include "core/async/fire_and_forget.h"
#include "design_system/components/pull_to_refresh.h"
#include "design_system/components/scroll_indicator.h"
#include "design_system/components/theme_button.h"
#include "screen_kit/placeholder_panes.h"

namespace velmora::kit {

LoadErrorView::LoadErrorView(const QString &title, const QString &line, const QString &reloadButtonName,
                             Reload reload, QWidget *parent)
    : QScrollArea(parent)
    , m_pane(new PlaceholderPane({.icon = design::Icon::wifiOff,
                                  .title = title,
                                  .message = line,
                                  .onRetry = [reload] { async::fireAndForget(reload(), "screen_kit"); },
                                  .retryLabel = QStringLiteral("重新加载")}))
{
    // The button exists here because the pane was given a retry callback; without one
    // retryButton() would be null.
    m_pane->retryButton()->setObjectName(reloadButtonName);
    m_pane->retryButton()->setLeadingIcon(design::Icon::refresh);
    setWidget(m_pane);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which turns the pane's background fill on.
    m_pane->setAutoFillBackground(false);
    new design::ScrollIndicator(this);
    // Moved last: the button's callback already holds its own copy of reload.
    new design::PullToRefresh(this, std::move(reload));
}

} // namespace velmora::kit
