#include "screen_kit/load_error_view.h"

#include "core/async/fire_and_forget.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/pull_to_refresh.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"

#include <QVBoxLayout>

namespace velmora::kit {

LoadErrorView::LoadErrorView(const QString &title, const QString &line, const QString &reloadButtonName,
                                 Reload reload, QWidget *parent)
    : QScrollArea(parent)
{
    const design::AppTheme &theme = design::currentTheme();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(new design::IconView(design::Icon::wifiOff, design::onSurfaceVariant(), 48), 0, Qt::AlignHCenter);
    auto *heading = new design::StyledLabel(title, theme.text.titleMedium.withColor(theme.colors.onSurface));
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    auto *advice = new design::StyledLabel(line, theme.text.bodyMedium.withColor(design::onSurfaceVariant()));
    advice->setAlignment(Qt::AlignHCenter);
    column->addWidget(advice);
    auto *button = new design::ThemeButton(design::ButtonVariant::filled, QStringLiteral("重新加载"));
    button->setObjectName(reloadButtonName);
    button->setLeadingIcon(design::Icon::refresh);
    connect(button, &QAbstractButton::clicked, this, [reload] { async::fireAndForget(reload(), "im_screen"); });
    column->addSpacing(4);
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addStretch(1);

    setWidget(content);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    new design::PullToRefresh(this, std::move(reload));
}

} // namespace velmora::kit
