#pragma once

#include "features/workspace/kit/workspace_page.h"

class QLineEdit;

namespace velmora::design {
class AppCheckBox;
class SegmentedButton;
}

namespace velmora::workspace {

class LabelValueTile;

// "/finance/portfolio": a search field that changes nothing, the eight portfolio metrics looked up by
// their English keys in financePortfolioProvider's summary ("--" for a missing key), and one card per
// contract under watch. Object names: "portfolioSearch", "portfolioMetric:<key>" (LabelValueTile),
// "portfolioContract:<title>".
class PortfolioMonitorPage : public WorkspacePage
{
    Q_OBJECT
public:
    explicit PortfolioMonitorPage(state::ProviderContainer &container, QWidget *parent = nullptr);

    // The eight keys looked up, in display order, with their labels.
    static const QList<QPair<QString, TextPair>> &metricKeys();
    QLineEdit *searchField() const { return m_search; }

private:
    QLineEdit *m_search = nullptr;
};

// "/finance/report": the report type and four options, which no action reads, and four buttons that
// each show the demonstration notice with their own label. Object names: "reportType",
// "reportOption:<0..3>", "reportPreview", "reportPdf", "reportShare", "reportAnchor".
class AiReportGeneratePage : public WorkspacePage
{
    Q_OBJECT
public:
    explicit AiReportGeneratePage(state::ProviderContainer &container, QWidget *parent = nullptr);

    int reportType() const;
    QList<bool> options() const;

private:
    design::SegmentedButton *m_type = nullptr;
    QList<design::AppCheckBox *> m_options;
};

// "/finance/assistant": three suggested questions as bubbles above a question field; neither the field
// nor its send icon does anything. Object names: "assistantBubble", "assistantQuestion",
// "assistantSend".
class AiFinAssistantPage : public WorkspacePage
{
    Q_OBJECT
public:
    explicit AiFinAssistantPage(state::ProviderContainer &container, QWidget *parent = nullptr);
};

} // namespace velmora::workspace
