#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

namespace velmora::testservice {

// The SFU's sessions whose socket closed, each watched until it is back or lost. A member is lost once she has been
// away for her grace, or sooner once her connection has carried nothing from her (no RTP, no RTCP) for
// kSilenceLimit: her process is gone (killed, or its machine off the network), while a member whose media still
// come is alive and on her way back. Time is counted in ticks of the service's own event loop, so that a service
// that was stopped (SIGSTOP) counts none of the time it stood: a hang of the service never runs a grace out.
class SfuAbsenceWatch : public QObject
{
public:
    static constexpr std::chrono::milliseconds kTick{250};
    // Longer than the report interval of a member who only receives audio (libwebrtc's RTCP every 2.5 to 7.5 s).
    static constexpr std::chrono::milliseconds kSilenceLimit{8000};

    // How many packets the session's connection has received so far (none once the session has ended, which
    // forgets it here), and what becomes of a session found lost (forgotten here before the call).
    std::function<std::optional<quint64>(const QString &token)> packetsOf;
    std::function<void(const QString &token)> lost;

    explicit SfuAbsenceWatch(QObject *parent = nullptr);

    // The session's socket closed: it is lost after `grace` away, or after kSilenceLimit without a packet.
    void away(const QString &token, std::chrono::milliseconds grace);
    // A socket came back to the session, or it ended.
    void back(const QString &token);
    void clear();

private:
    struct Absence
    {
        std::chrono::milliseconds grace{};
        std::chrono::milliseconds away{};
        std::chrono::milliseconds silent{};
        quint64 packets = 0;
    };

    void tick();

    QTimer m_ticks;
    std::map<QString, Absence> m_absences;
};

} // namespace velmora::testservice
