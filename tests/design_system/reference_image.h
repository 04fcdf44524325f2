#pragma once

// Compares a rendering with its reviewed reference image in docs/screenshots/design-system.

#include <QImage>
#include <QString>

namespace velmora::testing {

struct ImageDifference
{
    bool sameSize = false;
    // Pixels whose colour differs by more than the tolerance in some channel, as a share of all pixels.
    double differentShare = 1.0;
};

// A channel differing by more than `channelTolerance` (0-255) makes a pixel different.
ImageDifference compareImages(const QImage &rendered, const QImage &reference, int channelTolerance);

// Expects `rendered` to match the reference `fileName` within a small tolerance (font rasterisation
// may differ in a few edge pixels). On a mismatch it writes the rendering and a map of the differing
// pixels beside the test program, and says where; a deliberate change of look replaces the reference.
void expectMatchesReference(const QImage &rendered, const QString &fileName);

} // namespace velmora::testing
