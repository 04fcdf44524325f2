/*
 * Compares a rendering with a stored image pixel by pixel and fails the running test when too many
 * pixels are off. expectMatchesReference() loads the reference, lets compareImages() measure the
 * share of differing pixels and returns early on a match. Otherwise it saves the rendering and, if
 * the sizes agree, a map of the differences. Count and map both go through differs() with the same
 * tolerance, so the red pixels are the ones counted.
 */
#include "design_system/reference_image.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace velmora::testing {

namespace {

constexpr int kChannelTolerance = 24;
// The CI machine renders the references exactly; one changed word is about 0.3% of a screen.
constexpr double kMaxDifferentShare = 0.0002;

// The limit itself still passes: with a tolerance of 24, a distance of 24 in a channel is accepted
// and 25 is not. One channel over it is enough, alpha included.
bool differs(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) > tolerance || std::abs(qGreen(a) - qGreen(b)) > tolerance
           || std::abs(qBlue(a) - qBlue(b)) > tolerance || std::abs(qAlpha(a) - qAlpha(b)) > tolerance;
}

QString mismatchDir()
{
    const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("gallery/mismatches"));
    QDir().mkpath(dir);
    return dir;
}

} // namespace

ImageDifference compareImages(const QImage &rendered, const QImage &reference, int channelTolerance)
{
    ImageDifference result;
    result.sameSize = rendered.size() == reference.size();
    // Two null images have equal sizes but no pixels; leaving here avoids a division by zero and
    // keeps the default share of 1.0, which counts as a mismatch.
    if (!result.sameSize || rendered.isNull())
        return result;
    // One 32-bit format for both, so that the rows can be read as QRgb whatever format the images
    // came in.
    const QImage a = rendered.convertToFormat(QImage::Format_ARGB32);
    const QImage b = reference.convertToFormat(QImage::Format_ARGB32);
    qint64 different = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            different += differs(rowA[x], rowB[x], channelTolerance);
    }
    // The cast comes before the product, so the pixel count is computed in 64 bits.
    result.differentShare = double(different) / (qint64(a.width()) * a.height());
    return result;
}

void expectMatchesReference(const QImage &rendered, const QString &fileName)
{
    const QString referencePath = QDir(QStringLiteral(VELMORA_REFERENCE_IMAGES_DIR)).filePath(fileName);
    const QImage reference(referencePath);
    // A fatal check leaves this function only; the calling test goes on.
    ASSERT_FALSE(reference.isNull()) << "no reference image " << referencePath.toStdString();
    const ImageDifference difference = compareImages(rendered, reference, kChannelTolerance);
    // For a 414 x 736 image, 304,704 * 0.0002 is about 60.9, so 60 differing pixels pass and 61
    // fail.
    if (difference.sameSize && difference.differentShare <= kMaxDifferentShare)
        return;

    const QString renderedPath = QDir(mismatchDir()).filePath(fileName);
    rendered.save(renderedPath);
    if (difference.sameSize) {
        QImage map(rendered.size(), QImage::Format_RGB32);
        const QImage a = rendered.convertToFormat(QImage::Format_ARGB32);
        const QImage b = reference.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < map.height(); ++y)
            for (int x = 0; x < map.width(); ++x)
                map.setPixel(x, y, differs(a.pixel(x, y), b.pixel(x, y), kChannelTolerance) ? 0xFFFF0000 : 0xFFFFFFFF);
        map.save(QDir(mismatchDir()).filePath(QStringLiteral("diff_") + fileName));
    }
    ADD_FAILURE() << fileName.toStdString() << " differs from " << referencePath.toStdString() << ": "
                  << (difference.sameSize
                          ? std::to_string(difference.differentShare * 100) + "% of the pixels"
                          : "size " + std::to_string(rendered.width()) + "x" + std::to_string(rendered.height())
                                + " instead of " + std::to_string(reference.width()) + "x"
                                + std::to_string(reference.height()))
                  << "; the rendering is " << renderedPath.toStdString();
}

} // namespace velmora::testing
