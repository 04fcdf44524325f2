/*
 * Reduces a row model to the two numbers ImChatListView hands to the list with its key: a revision
 * that tells whether to fill the row again, and a kind that tells which widgets can show it.
 */
#include "features/im/widgets/im_chat_row.h"

#include <QHashFunctions>

namespace velmora::im {

// A newly drawn field must be added here, or its change leaves the old row on screen. The key,
// estimated height, coordinates and cardUserId are not hashed.
quint64 imChatRowRevision(const ImChatRow &model)
{
    auto hashWith = [&model](size_t seed) -> quint64 {
        QtPrivate::QHashCombine combine;
        seed = combine(seed, int(model.kind));
        seed = combine(seed, model.text);
        seed = combine(seed, model.groupCallIsVideo);
        seed = combine(seed, model.mine);
        seed = combine(seed, model.usesBubble);
        seed = combine(seed, int(model.body));
        seed = combine(seed, model.italic);
        for (const ImTextRange &range : model.mentions) {
            seed = combine(seed, range.start);
            seed = combine(seed, range.length);
        }
        seed = combine(seed, model.joinMeetingLabel);
        seed = combine(seed, model.mediaUrl);
        seed = combine(seed, model.audioKey);
        // An unknown length counts as -1, which keeps it apart from a length of 0.
        seed = combine(seed, model.audioSeconds.value_or(-1));
        seed = combine(seed, model.fileName);
        seed = combine(seed, model.locationLabel);
        seed = combine(seed, model.locationHasCoordinates);
        seed = combine(seed, model.cardTitle);
        seed = combine(seed, model.cardLetter);
        seed = combine(seed, model.cardLoginId);
        seed = combine(seed, model.quoteAuthor);
        seed = combine(seed, model.quotePreview);
        seed = combine(seed, model.pending);
        seed = combine(seed, model.failed);
        seed = combine(seed, model.localReplay);
        seed = combine(seed, model.readLabel);
        return seed;
    };
    return hashWith(0x9E3779B97F4A7C15ull);
}

int imChatRowWidgetKind(const ImChatRow &model)
{
    if (model.kind != ImChatRowKind::message)
        return int(model.kind);
    // Messages start at 16, clear of the notice kinds 0 to 2: an image is 18. createRow subtracts
    // the same 16.
    return 16 + int(model.body);
}

} // namespace velmora::im
