/*
 * Installs three handlers on the fake server, two of them sharing one answering routine, and keeps
 * the requests in a hash by challenge id. A test adds an entry as pending, a client fetches it
 * with its token, and the first accepted answer settles it as approved or denied, which later
 * fetches and status() then report. The handlers capture this object, so it must stay alive for as
 * long as the server may call them.
 */
#include "fake_push_challenges.h"

namespace quillmar::test {

namespace {

using Json = nlohmann::ordered_json;

QString textOf(const Json &body, const char *key)
{
    const auto found = body.find(key);
    if (found == body.end())
        return {};
    return found->is_string() ? QString::fromStdString(found->get<std::string>())
                              : QString::fromStdString(found->dump());
}

ServerAnswer failure(int status, const char *error)
{
    return ServerAnswer::json(status, {{"error", error}});
}

} // namespace

FakePushChallenges::FakePushChallenges(FakeOrgServer &server)
{
    server.requireSignedAnswers = true;
    server.handle(QStringLiteral("/authentication/push/getChallenge"),
                  [this](const ReceivedRequest &request) { return fetch(request); });
    const auto answering = [this](const ReceivedRequest &request) { return answer(request); };
    server.handle(QStringLiteral("/authentication/push/respond"), answering);
    server.handle(QStringLiteral("/ad/RespondMFAChallenge"), answering);
}

void FakePushChallenges::add(const QString &challengeId, const QString &fetchToken, nlohmann::ordered_json challenge,
                             std::optional<qint64> shownNumber)
{
    challenge["status"] = "pending";
    m_entries.insert(challengeId, Entry{fetchToken, std::move(challenge), shownNumber});
}

QString FakePushChallenges::status(const QString &challengeId) const
{
    const auto found = m_entries.constFind(challengeId);
    return found == m_entries.cend() ? QString() : textOf(found->challenge, "status");
}

ServerAnswer FakePushChallenges::fetch(const ReceivedRequest &request) const
{
    const Json body = request.json();
    if (!body.is_object())
        return failure(400, "bad request");
    const auto found = m_entries.constFind(textOf(body, "challengeId"));
    if (found == m_entries.cend())
        return failure(404, "not_found");
    // An entry added with an empty token can never be fetched. Without that test, a body with no
    // fetchToken would read as empty text and match it.
    if (found->fetchToken.isEmpty() || textOf(body, "fetchToken") != found->fetchToken)
        return failure(403, "invalid_fetch_token");
    return ServerAnswer::json(200, found->challenge);
}

ServerAnswer FakePushChallenges::answer(const ReceivedRequest &request)
{
    const Json body = request.json();
    if (!body.is_object())
        return failure(400, "bad request");
    // The body and not the route decides which id is used; adChallengeId wins when both are
    // present.
    const QString id = body.contains("adChallengeId") ? textOf(body, "adChallengeId") : textOf(body, "challengeId");
    const auto found = m_entries.find(id);
    if (found == m_entries.end())
        return failure(400, "challenge expired");
    if (textOf(found->challenge, "status") != QLatin1String("pending"))
        return failure(409, "already answered");

    bool approved = body.value("approved", false);
    // With shownNumber 42, a matchChoice of 42 or "42" passes, because textOf turns both into the
    // same text. A choice of 17, or none, makes it a denial, and that still uses up the request.
    if (approved && found->shownNumber && textOf(body, "matchChoice") != QString::number(*found->shownNumber))
        approved = false;
    const char *status = approved ? "approved" : "denied";
    found->challenge["status"] = status;
    return ServerAnswer::json(200, {{"status", status}});
}

} // namespace quillmar::test
