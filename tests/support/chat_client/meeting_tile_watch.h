#pragma once

// What a person sees of a member's tile on the meeting stage, told from the tile's pixels, and a watch that
// keeps when each look began: for a test that times how soon every stage shows a change that another
// process made (the monotonic clock is the machine's, so the times compare between processes).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

namespace velmora::meeting {
class MeetingInCallPage;
}

namespace velmora::testing {

// The look of the member's gallery cell: "video" (a picture), "placeholder" (the cell's fill where the
// video would be), "black" (a black picture) or "none" (no cell of hers shows).
QString galleryCellLook(meeting::MeetingInCallPage *page, qint64 userId);

// Reads the member's cell every 10 ms from its start and keeps each change of its look with the
// monotonic time (ns) it was first seen.
class TileLookWatch : public QObject
{
public:
    TileLookWatch(meeting::MeetingInCallPage *page, qint64 userId, QObject *parent = nullptr);

    const QString &look() const { return m_changes.back().first; }
    // Every look the cell has shown since the watch began, in order.
    QStringList looks() const;
    // When the look shown now began.
    std::int64_t lookSince() const { return m_changes.back().second; }

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void sample();

    QPointer<meeting::MeetingInCallPage> m_page;
    qint64 m_userId;
    std::vector<std::pair<QString, std::int64_t>> m_changes;
};

} // namespace velmora::testing
