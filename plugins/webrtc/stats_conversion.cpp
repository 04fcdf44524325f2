/*
 * Turns a libwebrtc statistics report into the plug-in's own report of plain Qt values.
 * statsCallback() wraps a pending result in a Callback; when the library delivers, that object
 * runs toStatsReport() and resolves the result with the copy. toStatsReport() makes one entry per
 * statistics object and passes its defined members to toJson(), which picks the conversion from
 * the member's runtime type. Numbers, alone or inside sequences and maps, go through number(), so
 * one rule decides how they appear in JSON.
 */
#include "plugins/webrtc/stats_conversion.h"

#include <api/make_ref_counted.h>
#include <api/stats/rtc_stats.h>

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace velmora::plugins {

namespace {

// A number as JSON has it: one that is not finite has no JSON form and becomes null; an unsigned one past
// the largest signed value is held as a double.
template<typename T>
QJsonValue number(T value)
{
    // Floating point is tested first because std::is_signed_v is true for double as well, and the
    // integer branch would cut off the fraction. In the last branch 9223372036854775807 still fits
    // qint64, while 9223372036854775808 takes the double path, where large values may be rounded.
    if constexpr (std::is_floating_point_v<T>)
        return std::isfinite(value) ? QJsonValue(double(value)) : QJsonValue();
    else if constexpr (std::is_signed_v<T>)
        return QJsonValue(qint64(value));
    else
        return value <= std::uint64_t(std::numeric_limits<qint64>::max()) ? QJsonValue(qint64(value))
                                                                            : QJsonValue(double(value));
}

// T must be the exact type that member.type() reports, since cast_to does not convert between
// types, and the member must be defined before it is dereferenced. toJson() sees to the first,
// toStatsReport() to the second.
template<typename T>
QJsonValue numberOf(const ::webrtc::RTCStatsMemberInterface &member)
{
    return number(*member.cast_to<::webrtc::RTCStatsMember<T>>());
}

template<typename T>
QJsonValue numbersOf(const ::webrtc::RTCStatsMemberInterface &member)
{
    QJsonArray numbers;
    // Each element keeps its position: 0.5, NaN, 2 becomes 0.5, null, 2, so indexes still match
    // the library's sequence.
    for (const T value : *member.cast_to<::webrtc::RTCStatsMember<std::vector<T>>>())
        numbers.append(number(value));
    return numbers;
}

template<typename T>
QJsonValue mapOf(const ::webrtc::RTCStatsMemberInterface &member)
{
    QJsonObject map;
    for (const auto &[key, value] : *member.cast_to<::webrtc::RTCStatsMember<std::map<std::string, T>>>())
        map.insert(QString::fromStdString(key), number(value));
    return map;
}

// Read straight from the member's type: a statistics poll converts hundreds of them, so no text round trip.
QJsonValue toJson(const ::webrtc::RTCStatsMemberInterface &member)
{
    using Member = ::webrtc::RTCStatsMemberInterface;
    switch (member.type()) {
    case Member::kBool: return *member.cast_to<::webrtc::RTCStatsMember<bool>>();
    case Member::kInt32: return numberOf<std::int32_t>(member);
    case Member::kUint32: return numberOf<std::uint32_t>(member);
    case Member::kInt64: return numberOf<std::int64_t>(member);
    case Member::kUint64: return numberOf<std::uint64_t>(member);
    case Member::kDouble: return numberOf<double>(member);
    case Member::kString: return QString::fromStdString(*member.cast_to<::webrtc::RTCStatsMember<std::string>>());
    case Member::kSequenceBool: {
        QJsonArray flags;
        for (const bool flag : *member.cast_to<::webrtc::RTCStatsMember<std::vector<bool>>>())
            flags.append(flag);
        return flags;
    }
    case Member::kSequenceInt32: return numbersOf<std::int32_t>(member);
    case Member::kSequenceUint32: return numbersOf<std::uint32_t>(member);
    case Member::kSequenceInt64: return numbersOf<std::int64_t>(member);
    case Member::kSequenceUint64: return numbersOf<std::uint64_t>(member);
    case Member::kSequenceDouble: return numbersOf<double>(member);
    case Member::kSequenceString: {
        QJsonArray texts;
        for (const std::string &text : *member.cast_to<::webrtc::RTCStatsMember<std::vector<std::string>>>())
            texts.append(QString::fromStdString(text));
        return texts;
    }
    case Member::kMapStringUint64: return mapOf<std::uint64_t>(member);
    case Member::kMapStringDouble: return mapOf<double>(member);
    }
    // Reached by a member type that has no case above; its value becomes null. With no default
    // label, a compiler that warns about unhandled enumerators can point out a missing case.
    return {};
}

class Callback : public ::webrtc::RTCStatsCollectorCallback
{
public:
    explicit Callback(std::shared_ptr<LibraryResult<velmora::webrtc::StatsReport>> result)
        : m_result(std::move(result))
    {}

    void OnStatsDelivered(const rtc::scoped_refptr<const ::webrtc::RTCStatsReport> &report) override
    {
        // A null report still resolves, with an empty one, so that whoever waits is not left
        // without an answer.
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
        // The double holds whole microseconds exactly up to 2^53, about 285 years' worth.
        velmora::webrtc::StatsEntry entry{.id = QString::fromStdString(stats.id()),
                                          .type = QString::fromLatin1(stats.type()),
                                          .timestampUs = double(stats.timestamp_us())};
        for (const ::webrtc::RTCStatsMemberInterface *member : stats.Members()) {
            // The test has to come before toJson(), which dereferences without asking. An
            // undefined member therefore has no key at all, whereas a defined double that is not
            // finite has its key with null.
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
    // Callback does not implement reference counting itself; make_ref_counted adds it, so the
    // object has to be made this way.
    return rtc::make_ref_counted<Callback>(std::move(result));
}

} // namespace velmora::plugins
