#pragma once

#include "design_system/utils/icons.h"
#include "features/workspace/kit/text_pair.h"

#include <QColor>
#include <QList>

namespace velmora::workspace {

// The home dashboard's built-in demonstration content, one record type per row kind. Every tappable
// record names the location its tap pushes.

struct HomeNewsCard
{
    TextPair tag;
    TextPair headline;
    TextPair meta;
    TextPair source;
    qreal coverRatio; // width / height
    QColor coverFrom;
    QColor coverTo;
    QString likes;
    QString location;
};

struct HomeShortcut
{
    design::Icon icon;
    TextPair label;
    QString location;
};

struct HomeOverviewRow
{
    design::Icon icon;
    TextPair title;
    TextPair subtitle;
    QString location;
    bool dividerAbove;
};

struct HomeNegotiation
{
    design::Icon icon;
    TextPair company;
    TextPair subject;
    TextPair status;
    QColor statusText;
    QColor statusBackground;
    TextPair updated;
};

struct HomeProgress
{
    TextPair label;
    TextPair status;
    QColor statusColor;
    qreal progress; // 0..1
};

// Cards 1 to 4: 1 and 2 stand in the left column, 3 and 4 in the right.
const QList<HomeNewsCard> &homeNewsCards();
const QList<HomeShortcut> &homeShortcuts();
const QList<HomeOverviewRow> &homeOverviewRows();
const QList<HomeNegotiation> &homeNegotiations();
const QList<HomeProgress> &homeContractProgress();

// The locations of the bottom navigation's places by index: "/" (home opens nothing), "/matching",
// "/im", "/meeting", "/evidence".
QString homeNavLocation(int index);

} // namespace velmora::workspace
