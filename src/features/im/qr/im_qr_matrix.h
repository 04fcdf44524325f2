#pragma once

// A text as a QR symbol (libqrencode): the smallest version that holds its UTF-8 bytes.

#include <QString>

#include <optional>
#include <vector>

namespace velmora::im {

enum class ImQrErrorCorrection { low, medium };

// The modules of a symbol, row by row, without a quiet zone.
class ImQrMatrix
{
public:
    ImQrMatrix(int size, std::vector<bool> dark);

    // Modules per side (21 for version 1, 177 for version 40).
    int size() const { return m_size; }
    bool isDark(int x, int y) const { return m_dark[std::size_t(y) * std::size_t(m_size) + std::size_t(x)]; }

private:
    int m_size;
    std::vector<bool> m_dark;
};

// None when the text does not fit any version (about 2,300 bytes at medium correction) or the encoder
// fails.
std::optional<ImQrMatrix> imEncodeQrMatrix(const QString &text, ImQrErrorCorrection level);

} // namespace velmora::im
