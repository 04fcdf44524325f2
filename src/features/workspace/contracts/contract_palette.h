#pragma once

#include <QColor>

// The colours every page of the contracts flow shares.
namespace velmora::workspace::contract_palette {

inline const QColor kAccent{0xFF246BFD};     // accents, selected and active states, hash values
inline const QColor kNearBlack{0xFF1A1A1A};  // titles
inline const QColor kGrey{0xFF6B7280};       // secondary text
inline const QColor kLightGrey{0xFF9CA3AF};  // captions and muted icons
inline const QColor kBorder{0xFFE5E7EB};
inline const QColor kBorderStrong{0xFFC4C5D5};
inline const QColor kPanel{0xFFF7F8FA};
inline const QColor kSuccess{0xFF10B981};
inline const QColor kWarning{0xFFF59E0B};
inline const QColor kDanger{0xFFEF4444};

// `colour` with the alpha `opacity` (0..1).
inline QColor faded(QColor colour, qreal opacity)
{
    colour.setAlphaF(float(opacity));
    return colour;
}

} // namespace velmora::workspace::contract_palette
