#include "plugins/webrtc/stats_conversion.h"

#include <api/make_ref_counted.h>
#include <api/stats/rtc_stats.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>

namespace velmora::plugins {

namespace {

QJsonValue toJson(const ::webrtc::RTCStatsMemberInterface &member)
{
    using Member = ::webrtc::RTCStatsMemberInterface;
    if (member.type() == Member::kString)
        return QString::fromStdString(*member.cast_to<::webrtc::RTCStatsMember<std::string>>());
    if (member.type() == Member::kSequenceString) {
        QJsonArray texts;
        for (const std::string &text : *member.cast_to<::webrtc::RTCStatsMember<std::vector<std::string>>>())
            texts.append(QString::fromStdString(text));
        return texts;
    }
    // For numbers, flags and their lists and maps ValueToJson writes JSON (64-bit integers as numbers).
    const QByteArray json = "[" + QByteArray::fromStdString(member.ValueToJson()) + "]";
    const QJsonArray wrapped = QJsonDocument::fromJson(json).array();
    return wrapped.isEmpty() ? QJsonValue() : wrapped.first();
}

class Callback : public ::webrtc::RTCStatsCollectorCallback
{
public:
    explicit Callback(std::shared_ptr<LibraryResult<velmora::webrtc::StatsReport>> result)
        : m_result(std::move(result))
    {}

    void OnStatsDelivered(const rtc::scoped_refptr<const ::webrtc::RTCStatsReport> &report) override
    {
        m_result->resolve(report ? toStatsReport(*report) : velmora::webrtc::StatsReport());
    }

private:
    std::shared_ptr<LibraryResult<velmora::webrtc::StatsReport>> m_result;
};

} // namespace

velmora::webrtc::StatsReport toStatsReport(const ::webrtc::RTCStatsReport &report)
{
    velmora::webrtc::StatsReport result;
    for (const ::webrtc::RTCStats &stats : report) {
        velmora::webrtc::StatsEntry entry{.id = QString::fromStdString(stats.id()),
                                          .type = QString::fromLatin1(stats.type()),
                                          .timestampUs = double(stats.timestamp_us())};
        for (const ::webrtc::RTCStatsMemberInterface *member : stats.Members()) {
            if (member && member->is_defined())
                entry.values.insert(QString::fromLatin1(member->name()), toJson(*member));
        }
        result.push_back(std::move(entry));
    }
    return result;
}

rtc::scoped_refptr<::webrtc::RTCStatsCollectorCallback>
statsCallback(std::shared_ptr<LibraryResult<velmora::webrtc::StatsReport>> result)
{
    return rtc::make_ref_counted<Callback>(std::move(result));
}

} // namespace velmora::plugins
