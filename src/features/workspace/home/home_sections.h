#pragma once

#include "features/workspace/kit/text_pair.h"

#include <QWidget>

#include <functional>

namespace velmora::workspace {

// Pushes a location over the home page.
using HomePush = std::function<void(const QString &location)>;

// The home dashboard's sections, each a view of constant content whose taps push their fixed
// locations. Tappable parts carry object names: "homeProfile", "homeBell", "homeNewsDashboard",
// "homeNews:<1..4>", "homeShortcut:<1..4>", "homeMeetingBanner", "homeOverview:<1..4>",
// "homeNegotiationsViewAll", "homeContractProgress".
QWidget *createHomeHeader(TranslatedTexts &texts, const HomePush &push, QWidget *parent);
QWidget *createHomeFinanceNewsSection(TranslatedTexts &texts, const HomePush &push);
QWidget *createFinanceQuickStrip(TranslatedTexts &texts, const HomePush &push);
QWidget *createMeetingHubBanner(TranslatedTexts &texts, const HomePush &push);
QWidget *createHomeOverviewListSection(TranslatedTexts &texts, const HomePush &push);
QWidget *createRecentNegotiationsSection(TranslatedTexts &texts, const HomePush &push);
QWidget *createContractProgressSection(TranslatedTexts &texts, const HomePush &push);
QWidget *createHomeAttestationFooter(TranslatedTexts &texts);

// A faint lattice of small accent-coloured dots, one every 16 pixels both ways (one cell drawn once and
// tiled).
class HomeDotBackdrop : public QWidget
{
    Q_OBJECT
public:
    explicit HomeDotBackdrop(QWidget *parent = nullptr);

    static constexpr int kSpacing = 16;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_cache;
};

// The speckle of a news cover: the lattice points 14 apart whose column plus row is divisible by 3.
QList<QPointF> noteCoverSpeckle(const QSizeF &size);

} // namespace velmora::workspace
