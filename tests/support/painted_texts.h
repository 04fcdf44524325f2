#pragma once

// The texts a custom-painted widget draws, read from its painting rather than from the widget's own
// members: a widget that paints something else than it holds fails the test. The widget (and its
// children) paint into a device that records every run of text drawn, with the point it starts at.

#include <QPointF>
#include <QString>
#include <QStringList>

class QWidget;

namespace velmora::testing {

struct PaintedText
{
    QString text;
    QPointF at; // the start of its baseline, in the widget's coordinates
};

// Every run of text the widget paints, in painting order; icons drawn from the icon font are left out. A
// line with several scripts (Chinese and Latin) may come as several runs.
QList<PaintedText> paintedTexts(QWidget *widget);

// The lines the widget paints, top to bottom: the runs that share a baseline joined left to right.
QStringList paintedLines(QWidget *widget);

} // namespace velmora::testing
