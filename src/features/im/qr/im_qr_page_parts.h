#pragma once

// The pieces the QR pages are made of.

#include "design_system/components/content_cards.h"
#include "design_system/theme/text_style.h"

#include <QScrollArea>


namespace velmora::im {

// A vertical scroll area without a frame or background of its own around `content`.
QScrollArea *imQrScrollArea(QWidget *content);

// A white raised card with rounded corners.
design::DecoratedBox *imQrCard(QWidget *parent = nullptr);

// Secondary text in a body style.
design::TextStyle imQrGreyText();

} // namespace velmora::im
