/*
 * Classifies a member's gallery cell by rendering its widget and testing one pixel, then records
 * when the answer changes. The constructor stores a first look and starts a timer; each tick
 * samples again and appends only a look that differs, so the last entry holds the current look and
 * its start. Ticks need a running event loop.
 */
#include "meeting_tile_watch.h"

#include "event_loop_waits.h"

#include "features/meeting/in_call/meeting_in_call_page.h"
#include "features/meeting/in_call/meeting_in_call_text_styles.h"
#include "features/meeting/in_call/stage/meeting_in_call_stage.h"
#include "features/meeting/in_call/stage/meeting_stage_tile.h"

#include <QImage>
#include <QTimerEvent>

namespace velmora::testing {

QString galleryCellLook(meeting::MeetingInCallPage *page, qint64 userId)
{
    if (!page)
        return QStringLiteral("none");
    for (auto *tile : page->stage().findChildren<meeting::MeetingStageTileWidget *>()) {
        const meeting::MeetingTileView &view = tile->view();
        if (!tile->isVisible() || view.placement.role != meeting::MeetingTileRole::galleryCell
            || view.tile.memberUid != userId)
            continue;
        // Left of the cell's middle: the video where there is one, the fill beside the placeholder's glyph
        // where there is none, clear of the name row and the badges.
        const QRect box = tile->box().translated(-tile->geometry().topLeft());
        const QColor colour = tile->grab().toImage().pixelColor(box.left() + 30, box.center().y());
        if (colour == meeting::InCallColors::tile())
            return QStringLiteral("placeholder");
        // The channels are summed: (6, 6, 6) gives 18 and is black, (7, 7, 7) gives 21 and is
        // video.
        if (colour.red() + colour.green() + colour.blue() < 20)
            return QStringLiteral("black");
        return QStringLiteral("video");
    }
    return QStringLiteral("none");
}

TileLookWatch::TileLookWatch(meeting::MeetingInCallPage *page, qint64 userId, QObject *parent)
    : QObject(parent)
    , m_page(page)
    , m_userId(userId)
{
    // Seeds the list before any tick, because look() and lookSince() call back(), which must not
    // run on an empty vector.
    m_changes.emplace_back(galleryCellLook(page, userId), monotonicNs());
    startTimer(10, Qt::PreciseTimer);
}

void TileLookWatch::timerEvent(QTimerEvent *)
{
    sample();
}

QStringList TileLookWatch::looks() const
{
    QStringList all;
    for (const auto &[look, since] : m_changes)
        all.append(look);
    return all;
}

void TileLookWatch::sample()
{
    // Read before the grab, so the time spent rendering the tile does not delay the recorded
    // start.
    const std::int64_t at = monotonicNs();
    QString shown = galleryCellLook(m_page, m_userId);
    if (shown != look())
        m_changes.emplace_back(std::move(shown), at);
}

} // namespace velmora::testing
