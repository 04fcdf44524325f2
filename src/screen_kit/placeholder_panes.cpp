/*
 * Builds the centred panes of a page body and swaps one for another. Both panes start from
 * centredColumn, which adds only the opening stretch; each adds the closing one after its own
 * widgets, and the two equal stretches hold the content in the middle. PlaceholderPane keeps its
 * column, message and button so that setMessage can later fit a line into the right place.
 */
#include "screen_kit/placeholder_panes.h"

#include "design_system/components/icon_view.h"
#include "design_system/components/spinner.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"

#include <QBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velmora::kit {

namespace {

QVBoxLayout *centredColumn(QWidget *pane)
{
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addStretch(1);
    return column;
}

design::StyledLabel *centredText(const QString &text, const design::TextStyle &style)
{
    auto *label = new design::StyledLabel(text, style);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

// Title, message and button are left out when their argument is empty, so m_message and m_retry
// may stay null and positions in the column shift; setMessage allows for this.
PlaceholderPane::PlaceholderPane(PlaceholderArgs args, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"placeholderPane"_s);
    const design::AppTheme &theme = design::currentTheme();
    m_column = centredColumn(this);
    QVBoxLayout *column = m_column;

    auto *icon = new design::IconView(args.icon, theme.colors.primary, 36);
    QColor tint = theme.colors.primary;
    tint.setAlphaF(0.1);
    icon->setBackground(tint, 72, -1);
    column->addWidget(icon, 0, Qt::AlignHCenter);

    if (!args.title.isEmpty())
        column->addWidget(centredText(args.title, theme.text.titleMedium.withWeight(700)));
    if (!args.message.trimmed().isEmpty()) {
        m_message = centredText(args.message, theme.text.bodyMedium.withColor(design::onSurfaceVariant()));
        column->addWidget(m_message);
    }
    if (args.onRetry) {
        m_retry = new design::ThemeButton(design::ButtonVariant::filled, args.retryLabel);
        m_retry->setColors(theme.colors.secondaryContainer, theme.colors.onSecondaryContainer);
        m_retry->setObjectName(u"placeholderRetry"_s);
        connect(m_retry, &QAbstractButton::clicked, this, [onRetry = std::move(args.onRetry)] { onRetry(); });
        column->addSpacing(4);
        column->addWidget(m_retry, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
}

// An existing label is reused even for an empty message, which clears its text but leaves the
// label in the column.
design::StyledLabel *PlaceholderPane::setMessage(const QString &message)
{
    if (!m_message) {
        m_message = centredText(message, design::currentTheme().text.bodyMedium.withColor(design::onSurfaceVariant()));
        // Above the retry button and its spacing, or above the closing stretch.
        const int index = m_retry ? m_column->indexOf(m_retry) - 1 : m_column->count() - 1;
        // With a title and a button the column is stretch 0, icon 1, title 2, spacing 3, button 4,
        // stretch 5: index 4 - 1 = 3 puts the line under the title. Without the button the closing
        // stretch is at 3, and count 4 - 1 gives the same place.
        m_column->insertWidget(std::max(index, 1), m_message);
    }
    m_message->setText(message);
    return m_message;
}

LoadingPane::LoadingPane(const QString &message, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"loadingPane"_s);
    auto *column = centredColumn(this);
    column->addWidget(new design::Spinner, 0, Qt::AlignHCenter);
    column->addWidget(centredText(message, design::currentTheme().text.bodyMedium.withColor(design::onSurfaceVariant())));
    column->addStretch(1);
}

PlaceholderPane *loadFailurePane(const QString &message, std::function<void()> retry)
{
    return new PlaceholderPane(
        {.icon = design::Icon::cloudOff, .title = u"加载失败"_s, .message = message, .onRetry = std::move(retry)});
}

QWidget *swapBody(QLayout *body, QWidget *shown, QWidget *next)
{
    if (shown) {
        // The layout hands back the item that held the shown pane: it is ours to delete.
        if (QLayoutItem *replaced = body->replaceWidget(shown, next)) {
            delete replaced;
            shown->hide();
            shown->deleteLater();
            return next;
        }
    }
    // Reached on the first call, and also when the layout doesn't hold the shown pane, which then
    // stays as it is.
    if (auto *box = qobject_cast<QBoxLayout *>(body))
        box->addWidget(next, 1);
    else
        body->addWidget(next);
    return next;
}



} // namespace velmora::kit
