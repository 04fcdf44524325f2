#pragma once

// The pieces the QR pages are made of.

#include "design_system/components/content_cards.h"
#include "design_system/theme/text_style.h"

namespace velmora::im {

// A white raised card with rounded corners.
design::DecoratedBox *imQrCard(QWidget *parent = nullptr);

// Secondary text in a body style.
design::TextStyle imQrGreyText();

} // namespace velmora::im
