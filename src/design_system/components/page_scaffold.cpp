/*
 * Arranges a page's parts in a column without gaps, in two variants. One pads the body and may end
 * in a bottom bar; the other gives the body the full width and lets a floating button hover over
 * it.
 */
#include "design_system/components/page_scaffold.h"

#include "design_system/components/app_top_bar.h"
#include "design_system/tokens/design_tokens.h"

#include <QVBoxLayout>

namespace velmora::design {
namespace {

constexpr int kFabMargin = 16;

} // namespace

PageScaffold::PageScaffold(AppTopBar *topBar, QWidget *body, QWidget *bottomBar, QWidget *parent)
    : QWidget(parent)
    , m_topBar(topBar)
    , m_body(body)
    , m_bottomBar(bottomBar)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(topBar);
    auto *padded = new QVBoxLayout;
    padded->setContentsMargins(tokens::kPageHorizontalPadding, 0, tokens::kPageHorizontalPadding, 0);
    padded->addWidget(body);
    // With the only stretch in the column, the body takes the height that the bars leave.
    column->addLayout(padded, 1);
    if (bottomBar)
        column->addWidget(bottomBar);
}

FeatureListScaffold::FeatureListScaffold(const QString &title, QWidget *body, const QList<QWidget *> &actions,
                                         QWidget *floatingActionButton, QWidget *parent)
    : QWidget(parent)
    , m_topBar(new AppTopBar(title, actions))
    , m_body(body)
    , m_fab(floatingActionButton)
{
    m_topBar->setElevation(0);
    m_topBar->setBackButton(AppTopBar::BackButton::alwaysGoHomeWhenRoot);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_topBar);
    column->addWidget(body, 1);
    if (m_fab) {
        // The button belongs to no layout, so resizeEvent() has to place it, and it must be raised
        // to stay above the body.
        m_fab->setParent(this);
        m_fab->raise();
    }
}

void FeatureListScaffold::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_fab) {
        const QSize hint = m_fab->sizeHint();
        // In a 400 x 600 page a 56 x 56 button lands at (328, 528). A later change of its size
        // hint takes effect at the next resize.
        m_fab->setGeometry(width() - kFabMargin - hint.width(), height() - kFabMargin - hint.height(), hint.width(),
                           hint.height());
        m_fab->raise();
    }
}

} // namespace velmora::design
