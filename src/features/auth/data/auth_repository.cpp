/*
 * Sends the account requests and turns their answers into typed values. An operation builds its
 * body, with a helper from auth_requests.h where it sends JSON, awaits the shared HTTP client and
 * hands the response to parseTokens or parseUser. Those two refuse a body that is not a JSON
 * object before a field is read. A failure of the request or of the parsing surfaces where the
 * caller awaits the task.
 */
#include "features/auth/data/auth_repository.h"

#include "features/auth/data/auth_requests.h"
#include "features/auth/data/auth_response_format_error.h"

#include "core/network/api_failure.h"

#include <QMimeDatabase>

namespace velmora::auth {
namespace {

AuthTokens parseTokens(const network::HttpResponse &response)
{
    return AuthTokens::fromJson(requireAuthResponseObject(response.data, QStringLiteral("Invalid auth response body")));
}

AuthUser parseUser(const network::HttpResponse &response, const char *failureText)
{
    return AuthUser::fromJson(requireAuthResponseObject(response.data, QString::fromLatin1(failureText)));
}

} // namespace

AuthRepository::AuthRepository(std::shared_ptr<network::HttpClient> client)
    : m_client(std::move(client))
{
}

// Each operation keeps its own reference to the client, so the repository may be dropped meanwhile.

QCoro::Task<AuthTokens> AuthRepository::login(QString identifier, QString password) const
{
    // The parameters are taken by value for a similar reason: they live in the coroutine frame,
    // while references could dangle once the coroutine has suspended.
    const auto client = m_client;
    const auto response = co_await client->postJson(QStringLiteral("/auth/login"),
                                                    authLoginRequestToJson(identifier, password));
    co_return parseTokens(response);
}

QCoro::Task<AuthTokens> AuthRepository::registerAccount(QString fullName, QString companyName, QString email,
                                                        QString phone, QString password) const
{
    const auto client = m_client;
    const auto response = co_await client->postJson(
        QStringLiteral("/auth/register"), authRegisterRequestToJson(fullName, companyName, email, phone, password));
    co_return parseTokens(response);
}

QCoro::Task<AuthUser> AuthRepository::fetchMe() const
{
    const auto client = m_client;
    const auto response = co_await client->get(QStringLiteral("/me"));
    co_return parseUser(response, "Invalid /me response");
}

QCoro::Task<AuthUser> AuthRepository::updateMe(QString fullName, QString companyName, QString avatarUrl,
                                               QString email, QString phone) const
{
    const auto client = m_client;
    const auto response = co_await client->putJson(
        QStringLiteral("/me"), authUpdateMeRequestToJson(fullName, companyName, avatarUrl, email, phone));
    co_return parseUser(response, "Invalid /me update response");
}

QCoro::Task<AuthUser> AuthRepository::uploadAvatar(AvatarFile file) const
{
    const auto client = m_client;
    network::MultipartBody body;
    network::MultipartBody::File part;
    part.name = QStringLiteral("file");
    part.filePath = file.path;
    part.fileName = file.name;
    // MatchExtension goes by the name alone, so the file's content is not examined: "me.png" gives
    // image/png whatever the file holds.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file.name, QMimeDatabase::MatchExtension);
    // An unknown extension yields the default type, application/octet-stream. The part's
    // contentType is then left as it was constructed.
    if (type.isValid() && !type.isDefault())
        part.contentType = type.name().toUtf8();
    body.files.append(part);
    const auto response = co_await client->upload(QStringLiteral("/me/avatar"), std::move(body));
    co_return parseUser(response, "Invalid avatar upload response");
}

std::optional<QString> authRepositoryErrorMessage(const network::HttpRequestError &error)
{
    // Tested first because the line below dereferences the response.
    if (!error.response())
        return std::nullopt;
    return network::parseApiErrorMessage(error.response()->data);
}

// Watching the client provider, rather than reading it once, is what ties the repository to it. An
// operation already under way still finishes on the client it copied.
const state::Provider<AuthRepository> authRepositoryProvider([](state::Ref ref) {
    return AuthRepository(ref.watch(network::httpClientProvider));
});

} // namespace velmora::auth
