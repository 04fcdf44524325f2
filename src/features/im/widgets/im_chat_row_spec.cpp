/*
 * Computes for an ImChatRowSpec the revision, a hash over its content fields, and the widget kind,
 * a number that is equal for rows of the same kind and body.
 */
#include "features/im/widgets/im_chat_row_spec.h"

#include <QHashFunctions>

namespace velmora::im {

quint64 imChatRowRevision(const ImChatRowSpec &spec)
{
    auto hashWith = [&spec](size_t seed) -> quint64 {
        QtPrivate::QHashCombine combine;
        seed = combine(seed, int(spec.kind));
        seed = combine(seed, spec.text);
        seed = combine(seed, spec.groupCallIsVideo);
        seed = combine(seed, spec.mine);
        seed = combine(seed, spec.usesBubble);
        seed = combine(seed, int(spec.body));
        seed = combine(seed, spec.italic);
        // Start and length both count, so moving a mention within an unchanged text gives a
        // different input to the hash.
        for (const ImTextRange &range : spec.mentions) {
            seed = combine(seed, range.start);
            seed = combine(seed, range.length);
        }
        seed = combine(seed, spec.joinMeetingLabel);
        seed = combine(seed, spec.mediaUrl);
        seed = combine(seed, spec.audioKey);
        seed = combine(seed, spec.audioSeconds.value_or(-1));
        seed = combine(seed, spec.fileName);
        seed = combine(seed, spec.locationLabel);
        seed = combine(seed, spec.locationHasCoordinates);
        seed = combine(seed, spec.cardTitle);
        seed = combine(seed, spec.cardLetter);
        seed = combine(seed, spec.cardLoginId);
        seed = combine(seed, spec.quoteAuthor);
        seed = combine(seed, spec.quotePreview);
        seed = combine(seed, spec.pending);
        seed = combine(seed, spec.failed);
        seed = combine(seed, spec.localReplay);
        seed = combine(seed, spec.readLabel);
        return seed;
    };
    // The seed is a constant, so equal content gives the same revision on each call and two
    // results can be compared.
    return hashWith(0x9E3779B97F4A7C15ull);
}

int imChatRowWidgetKind(const ImChatRowSpec &spec)
{
    if (spec.kind != ImChatRowKind::message)
        return int(spec.kind);
    // The offset of 16 keeps message bodies apart from the other row kinds, whose own values are
    // returned above: body audio gives 20, while systemLine gives 2.
    return 16 + int(spec.body);
}

} // namespace velmora::im
