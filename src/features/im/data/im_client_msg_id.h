#pragma once

// The id a client gives each message it sends. The service stores a repeated send of one id once, so two
// messages of this client must never share an id, or the second is taken for a retry of the first and lost.

#include <QString>

namespace velmora::im {

// "<epoch microseconds>_<random>", the random part at least 0 and below 99999 (decimal, no padding).
QString imClientMsgId(qint64 epochMicros, int random);

// A new id: the time source's microseconds and a fresh random number. When the clock has not moved past
// the last id this process made (two sends in one microsecond, a clock set back, a stopped test clock),
// the time part is one more than that id's, so that no two ids of a process are the same.
QString imNewClientMsgId();

} // namespace velmora::im
