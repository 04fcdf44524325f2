#pragma once

#include "http_wire.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace velmora::testservice {

struct User
{
    qint64 id = 0;
    QString userName;
    QString fullName;
    QString companyName;
    QString avatarUrl;
    QString email;
    QString phone;
    QString userType;
    QString status;
    qint64 publicUserNo = 0;
    QString password;

    QJsonObject toJson() const;
};

struct Tokens
{
    QString accessToken;
    QString refreshToken;
};

// A request as received, for the control API's log.
struct RecordedRequest
{
    QByteArray method;
    QString path;
    QString query;
    HeaderList headers;
    QByteArray body;

    QJsonObject toJson() const;
};

// A control rule: requests whose method and path match are held for the delay and then answered
// with the given status and body, or handled as usual when the rule gives no status. A rule without a
// status may reshape the usual answer (`transform`): "non_object" answers the JSON text "OK" instead,
// "break_types" turns every number of the answer into its decimal text. A rule with several replies
// gives them in turn, starting again after the last.
struct Rule
{
    QByteArray method; // empty: any method
    QString path;
    std::optional<int> status;
    QString transform;
    HttpReply reply;
    QList<HttpReply> replies; // when not empty, answered in turn in place of `reply`
    qsizetype nextReply = 0;
    int delayMs = 0;
    int remaining = -1; // answers left; -1: unlimited
};

// The accounts, sessions, media, request log and control rules, in memory. Seeded with the accounts of
// the seeded workspace (alice, bob and their contacts); reset() brings the seed back.
class ServiceState
{
public:
    ServiceState();

    void reset();

    // The user whose login id, e-mail or phone is `identifier` and whose password matches.
    std::optional<qint64> authenticate(const QString &identifier, const QString &password) const;
    std::optional<qint64> userIdForAccessToken(const QString &token) const;
    Tokens issueTokens(qint64 userId);
    // Revokes one access token; false when it was never issued.
    bool revokeToken(const QString &token);
    int revokeTokensOfUser(qint64 userId);

    User *user(qint64 id);
    const User *user(qint64 id) const;
    // The user whose login id, e-mail, phone or decimal public number is `loginId`.
    const User *userByLoginId(const QString &loginId) const;
    const User *userByPublicNo(qint64 publicUserNo) const;
    // Every account, by id.
    QList<const User *> users() const;
    bool contactInUse(const QString &email, const QString &phone) const;
    qint64 addUser(User user);

    QString storeAvatar(qint64 userId, const QString &fileName, const QByteArray &contentType, const QByteArray &data);
    // Stores a file under /media/<folder>/ and returns its path; the name's suffix is kept.
    QString storeMedia(const QString &folder, const QString &fileName, const QByteArray &contentType,
                       const QByteArray &data);
    std::optional<QPair<QByteArray, QByteArray>> media(const QString &path) const; // content type, bytes

    // The service's clock in epoch seconds: the wall clock moved by what the control API advanced it.
    qint64 now() const;
    void advanceClock(qint64 seconds) { m_clockOffset += seconds; }

    void record(RecordedRequest request) { m_log.append(std::move(request)); }
    const QList<RecordedRequest> &log() const { return m_log; }
    void clearLog() { m_log.clear(); }

    void addRule(Rule rule) { m_rules.append(std::move(rule)); }
    void clearRules() { m_rules.clear(); }
    // The first rule for the request, counted as used; none when no rule applies.
    std::optional<Rule> takeRule(const QByteArray &method, const QString &path);

private:
    QHash<qint64, User> m_users;
    qint64 m_nextUserId = 0;
    QHash<QString, qint64> m_accessTokens;
    QSet<QString> m_revoked;
    QHash<QString, QPair<QByteArray, QByteArray>> m_media;
    int m_mediaCounter = 0;
    qint64 m_clockOffset = 0;
    QList<RecordedRequest> m_log;
    QList<Rule> m_rules;
};

} // namespace velmora::testservice
