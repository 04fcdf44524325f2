#pragma once

// A stretch of a text, in UTF-16 code units: a mention or a search hit to draw in its own style.

namespace velmora::im {

struct ImTextRange
{
    int start = 0;
    int length = 0;
    friend bool operator==(const ImTextRange &, const ImTextRange &) = default;
};

} // namespace velmora::im
