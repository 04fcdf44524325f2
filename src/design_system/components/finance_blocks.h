#pragma once

#include "design_system/components/decorated_box.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>

namespace velmora::design {

class FinanceChartPainter;
class StyledLabel;
class ThemeButton;

// A titled section of a finance page: a card in the theme's card look with 10 of space below it,
// 12 of padding, the title (with an optional trailing view at its right), a gap of 10, the content.
class FinanceSectionCard : public DecoratedBox
{
    Q_OBJECT
public:
    FinanceSectionCard(const QString &title, QWidget *content, QWidget *trailing = nullptr, QWidget *parent = nullptr);
    StyledLabel *titleLabel() const { return m_title; }

private:
    StyledLabel *m_title;
};

// A compact metric of fixed width: a small label over a bold value that wraps inside the tile.
class FinanceMetricTile : public DecoratedBox
{
    Q_OBJECT
public:
    FinanceMetricTile(const QString &label, const QString &value, int width = 156, QWidget *parent = nullptr);
    StyledLabel *valueLabel() const { return m_value; }

private:
    StyledLabel *m_value;
};

// A briefing row without padding: the title over the subtitle and a chevron; a tap calls the callback.
class FinanceBriefingTile : public DecoratedBox
{
    Q_OBJECT
public:
    FinanceBriefingTile(const QString &title, const QString &subtitle, std::function<void()> onTap,
                        QWidget *parent = nullptr);
};

// A risk line in a hairline box with 8 of space below: a pill with the level in the level colour, the
// message, and a text button with the action label that calls the action callback.
class FinanceRiskRow : public DecoratedBox
{
    Q_OBJECT
public:
    struct Args
    {
        QString levelLabel;
        QString message;
        QColor levelColor;
        QString actionLabel;
        std::function<void()> onAction;
    };
    explicit FinanceRiskRow(const Args &args, QWidget *parent = nullptr);
    ThemeButton *actionButton() const { return m_action; }

private:
    ThemeButton *m_action;
};

// The colour of a KPI change: green when the change text begins with "+", red otherwise.
QColor financeKpiChangeColor(const QString &change);

// A KPI line with 8 of space below: the name, the value and the coloured change.
class FinanceKpiDeltaRow : public QWidget
{
    Q_OBJECT
public:
    FinanceKpiDeltaRow(const QString &name, const QString &value, const QString &change, QWidget *parent = nullptr);
    StyledLabel *changeLabel() const { return m_change; }

private:
    StyledLabel *m_change;
};

// A small trend card of a given height spanning its width: a pale panel with the label over the chart
// that the painter draws in the remaining area.
class FinanceSparklineCard : public QWidget
{
    Q_OBJECT
public:
    FinanceSparklineCard(const QString &label, int height, std::shared_ptr<const FinanceChartPainter> painter,
                         QWidget *parent = nullptr);

    // The area the chart is drawn in, in widget coordinates.
    QRectF chartRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    std::shared_ptr<const FinanceChartPainter> m_painter;
};

} // namespace velmora::design
