#pragma once

#include <QImage>

namespace velmora::im {

// The incoming-call panel's background made from a picture of the page behind it: blurred as by a
// Gaussian of sigma 18 (three box passes on a quarter-size copy) and darkened by black at 52 %. Any
// size of picture; the result is a quarter of its size, to be painted scaled up. A null picture gives a
// null image.
QImage imIncomingCallBackdrop(const QImage &page);

} // namespace velmora::im
