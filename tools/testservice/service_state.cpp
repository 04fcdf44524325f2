#include "service_state.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QJsonArray>
#include <QRandomGenerator>

#include <algorithm>

namespace velmora::testservice {
namespace {

QString randomToken()
{
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

QList<User> seedUsers()
{
    User alice;
    alice.id = 1001;
    alice.userName = QStringLiteral("alice");
    alice.fullName = QStringLiteral("Alice Zhang");
    alice.companyName = QStringLiteral("Velmora Test Co.");
    alice.email = QStringLiteral("alice@example.com");
    alice.phone = QStringLiteral("13800000001");
    alice.userType = QStringLiteral("enterprise");
    alice.status = QStringLiteral("active");
    alice.publicUserNo = 880001;
    alice.password = QStringLiteral("alice-password");

    User bob;
    bob.id = 1002;
    bob.userName = QStringLiteral("bob");
    bob.fullName = QStringLiteral("Bob Li");
    bob.companyName = QStringLiteral("Velmora Test Co.");
    bob.email = QStringLiteral("bob@example.com");
    bob.phone = QStringLiteral("13800000002");
    bob.userType = QStringLiteral("personal");
    bob.status = QStringLiteral("active");
    bob.publicUserNo = 880002;
    bob.password = QStringLiteral("bob-password");

    // Alice's contacts in the seeded workspace (see im_seed.cpp): each signs in with "<name>-password".
    const auto contact = [](qint64 id, const char *userName, const QString &fullName) {
        User user;
        user.id = id;
        user.userName = QString::fromLatin1(userName);
        user.fullName = fullName;
        user.companyName = QStringLiteral("Velmora Test Co.");
        user.email = user.userName + QStringLiteral("@example.net");
        user.phone = QStringLiteral("1390000%1").arg(id - 1000, 4, 10, QLatin1Char('0'));
        user.userType = QStringLiteral("personal");
        user.status = QStringLiteral("active");
        user.publicUserNo = 880000 + (id - 1000);
        user.password = user.userName + QStringLiteral("-password");
        return user;
    };
    return {alice,
            bob,
            contact(1003, "carol", QStringLiteral("陈静")),
            contact(1004, "dave", QStringLiteral("Dave Miller")),
            contact(1005, "erin", QStringLiteral("刘洋")),
            contact(1006, "frank", QStringLiteral("Frank Zhou")),
            contact(1007, "grace", QStringLiteral("Grace Wu"))};
}

} // namespace

QJsonObject User::toJson() const
{
    return QJsonObject{
        {"id", id},
        {"userName", userName},
        {"full_name", fullName},
        {"company_name", companyName},
        {"avatar_url", avatarUrl},
        {"email", email},
        {"phone", phone},
        {"user_type", userType},
        {"status", status},
        {"public_user_no", publicUserNo},
    };
}

QJsonObject RecordedRequest::toJson() const
{
    QJsonArray headerList;
    for (const auto &[name, value] : headers)
        headerList.append(QJsonArray{QString::fromLatin1(name), QString::fromUtf8(value)});
    return QJsonObject{
        {"method", QString::fromLatin1(method)},
        {"path", path},
        {"query", query},
        {"headers", headerList},
        {"body_base64", QString::fromLatin1(body.toBase64())},
    };
}

ServiceState::ServiceState()
{
    reset();
}

void ServiceState::reset()
{
    m_users.clear();
    for (const User &user : seedUsers())
        m_users.insert(user.id, user);
    m_nextUserId = 2001;
    m_accessTokens.clear();
    m_revoked.clear();
    m_media.clear();
    m_mediaCounter = 0;
    m_clockOffset = 0;
    m_log.clear();
    m_rules.clear();
}

std::optional<qint64> ServiceState::authenticate(const QString &identifier, const QString &password) const
{
    if (identifier.isEmpty())
        return std::nullopt;
    for (const User &user : m_users) {
        const bool named = user.userName == identifier || user.email == identifier || user.phone == identifier;
        if (named && user.password == password)
            return user.id;
    }
    return std::nullopt;
}

std::optional<qint64> ServiceState::userIdForAccessToken(const QString &token) const
{
    if (m_revoked.contains(token))
        return std::nullopt;
    const auto it = m_accessTokens.constFind(token);
    if (it == m_accessTokens.cend() || !m_users.contains(*it))
        return std::nullopt;
    return *it;
}

Tokens ServiceState::issueTokens(qint64 userId)
{
    Tokens tokens{randomToken(), randomToken()};
    m_accessTokens.insert(tokens.accessToken, userId);
    return tokens;
}

bool ServiceState::revokeToken(const QString &token)
{
    if (!m_accessTokens.contains(token))
        return false;
    m_revoked.insert(token);
    return true;
}

int ServiceState::revokeTokensOfUser(qint64 userId)
{
    int count = 0;
    for (auto it = m_accessTokens.cbegin(); it != m_accessTokens.cend(); ++it) {
        if (*it == userId && !m_revoked.contains(it.key())) {
            m_revoked.insert(it.key());
            ++count;
        }
    }
    return count;
}

User *ServiceState::user(qint64 id)
{
    const auto it = m_users.find(id);
    return it == m_users.end() ? nullptr : &*it;
}

const User *ServiceState::user(qint64 id) const
{
    const auto it = m_users.constFind(id);
    return it == m_users.cend() ? nullptr : &*it;
}

const User *ServiceState::userByLoginId(const QString &loginId) const
{
    if (loginId.isEmpty())
        return nullptr;
    bool numeric = false;
    const qint64 number = loginId.toLongLong(&numeric);
    for (const User &user : m_users) {
        if (user.userName == loginId || user.email == loginId || user.phone == loginId
            || (numeric && user.publicUserNo > 0 && user.publicUserNo == number))
            return &user;
    }
    return nullptr;
}

QList<const User *> ServiceState::users() const
{
    QList<const User *> all;
    for (const User &user : m_users)
        all.append(&user);
    std::sort(all.begin(), all.end(), [](const User *a, const User *b) { return a->id < b->id; });
    return all;
}

const User *ServiceState::userByPublicNo(qint64 publicUserNo) const
{
    if (publicUserNo <= 0)
        return nullptr;
    for (const User &user : m_users) {
        if (user.publicUserNo == publicUserNo)
            return &user;
    }
    return nullptr;
}

qint64 ServiceState::now() const
{
    return QDateTime::currentSecsSinceEpoch() + m_clockOffset;
}

bool ServiceState::contactInUse(const QString &email, const QString &phone) const
{
    for (const User &user : m_users) {
        if ((!email.isEmpty() && user.email == email) || (!phone.isEmpty() && user.phone == phone))
            return true;
    }
    return false;
}

qint64 ServiceState::addUser(User user)
{
    user.id = m_nextUserId++;
    user.publicUserNo = 880000 + user.id;
    m_users.insert(user.id, user);
    return user.id;
}

QString ServiceState::storeAvatar(qint64 userId, const QString &fileName, const QByteArray &contentType,
                                  const QByteArray &data)
{
    return storeMedia(QStringLiteral("avatars"), QString::number(userId) + QLatin1Char('-') + fileName, contentType,
                      data);
}

QString ServiceState::storeMedia(const QString &folder, const QString &fileName, const QByteArray &contentType,
                                 const QByteArray &data)
{
    // The stored name is a counter, never the sender's name, so no name can reach another path.
    const QString suffix = QFileInfo(fileName).suffix();
    QString path = QStringLiteral("/media/%1/%2").arg(folder).arg(++m_mediaCounter);
    static const QRegularExpression plainSuffix(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
    if (plainSuffix.match(suffix).hasMatch())
        path += QLatin1Char('.') + suffix;
    m_media.insert(path, {contentType.isEmpty() ? QByteArray("application/octet-stream") : contentType, data});
    return path;
}

std::optional<QPair<QByteArray, QByteArray>> ServiceState::media(const QString &path) const
{
    const auto it = m_media.constFind(path);
    if (it == m_media.cend())
        return std::nullopt;
    return *it;
}

std::optional<Rule> ServiceState::takeRule(const QByteArray &method, const QString &path)
{
    for (qsizetype i = 0; i < m_rules.size(); ++i) {
        Rule &rule = m_rules[i];
        if (rule.path != path || (!rule.method.isEmpty() && rule.method != method))
            continue;
        Rule taken = rule;
        if (!rule.replies.isEmpty()) {
            taken.reply = rule.replies.at(rule.nextReply);
            rule.nextReply = (rule.nextReply + 1) % rule.replies.size();
        }
        if (rule.remaining > 0 && --rule.remaining == 0)
            m_rules.removeAt(i);
        return taken;
    }
    return std::nullopt;
}

} // namespace velmora::testservice
