/*
 * Keeps the address of the Windows push channel known to the servers and passes arriving pushes to
 * the payload handler. start asks the host whether push exists, then refreshChannel obtains an
 * address and syncAll sends it for each organisation of the usable deployments; a timer repeats
 * this renewal. A stored record, keyed by deployment and organisation, holds what was sent and
 * spares needless repeats. Pushes travel the other way, from handleCall through decodePayload to
 * deliver. Because the object may be destroyed or disposed while a coroutine waits, the longer
 * ones check a QPointer and m_disposed before touching members again.
 */
#include "push/wns_push.h"

#include "api/module_logging.h"
#include "api/api_failure.h"
#include "api/json_readers.h"
#include "push/build_constants.h"
#include "state/deployment_registry.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

namespace quillmar {

using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResponse;

namespace {

const QString pushTokenPath = QStringLiteral("/api/v1/device/pushToken/refresh");

// The value of a success reply; nothing when the host serves neither the channel nor the
// method, which means push does not exist here.
std::optional<EncodableValue> successOrAbsent(const MethodResponse &response)
{
    if (const auto *success = std::get_if<engine::MethodSuccess>(&response))
        return success->value;
    // An error reply differs from an absent host: it throws, with code and message joined, so code
    // "E1" and message "no" give "E1: no".
    if (const auto *error = std::get_if<engine::MethodError>(&response))
        throw WnsChannelError((error->code + QStringLiteral(": ") + error->message).toStdString());
    return std::nullopt;
}

bool isTrue(const EncodableValue &map, const QString &key)
{
    // A missing key or a value of another type counts as false; the text "true" is not accepted.
    const EncodableValue *value = map.find(key);
    return value && value->is<bool>() && *value->getIf<bool>();
}

std::string memberName(const QString &deploymentId, qint64 orgId)
{
    // Deployment "d1" with organisation 42 becomes "d1|42". forget relies on this layout to find
    // all members of one deployment.
    return json::toStd(deploymentId + u'|' + QString::number(orgId));
}

} // namespace

WnsPush::WnsPush(engine::BinaryMessenger &messenger, DeploymentRegistry &registry,
                 platform::ProtectedStorage &storage, const Clock &clock, PayloadHandler onPayload,
                 SignedOutHandler onSignedOut, QObject *parent)
    : QObject(parent),
      m_channel(messenger, channelName),
      m_registry(registry),
      m_store(storage, storageKey),
      m_clock(clock),
      m_onPayload(std::move(onPayload)),
      m_onSignedOut(std::move(onSignedOut))
{
}

WnsPush::~WnsPush() = default;

QCoro::Task<MethodResponse> WnsPush::callHost(QString method, EncodableValue arguments)
{
    auto calling = m_channel.call(std::move(method), std::move(arguments), this);
    MethodResponse response = co_await std::move(calling);
    co_return response;
}

QCoro::Task<> WnsPush::start()
{
    const QPointer<WnsPush> self(this);
    // Installed before the first call to the host, so a push that arrives while start is waiting
    // already finds its handler.
    m_channel.setMethodCallHandler(
        [this](const engine::MethodCall &call, const engine::MethodResult &result) { handleCall(call, result); });

    const QString notSupported = QStringLiteral("not_supported");
    auto readying = callHost(QStringLiteral("ready"));
    const MethodResponse ready = co_await std::move(readying);
    // The pointer is tested first, since m_disposed can be read only while the object exists. The
    // same order holds after the later waits.
    if (!self || m_disposed)
        co_return;
    if (!successOrAbsent(ready)) {
        m_unavailableReason = notSupported;
        co_return;
    }

    auto asking = callHost(QStringLiteral("status"));
    const MethodResponse status = co_await std::move(asking);
    if (!self || m_disposed)
        co_return;
    const auto statusMap = successOrAbsent(status);
    if (!statusMap) {
        m_unavailableReason = notSupported;
        co_return;
    }
    // The host is there but reports no support. Its own error text becomes the reason when it is a
    // non-empty string; otherwise the general reason is used.
    if (!isTrue(*statusMap, QStringLiteral("supported"))) {
        const EncodableValue *error = statusMap->find(QStringLiteral("error"));
        const QString *reason = error ? error->getIf<QString>() : nullptr;
        m_unavailableReason = reason && !reason->isEmpty() ? *reason : notSupported;
        co_return;
    }

    // The renewal runs even when the first channel could not be made.
    std::exception_ptr failure;
    try {
        auto refreshing = refreshChannel();
        co_await std::move(refreshing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_disposed)
        co_return;
    startRefreshTimer();
    // Rethrown only after the timer runs, so the caller learns of the failure and later renewals
    // can still succeed.
    if (failure)
        std::rethrow_exception(failure);
}

void WnsPush::startRefreshTimer()
{
    m_refreshTimer = std::make_unique<QTimer>();
    m_refreshTimer->setInterval(refreshInterval);
    connect(m_refreshTimer.get(), &QTimer::timeout, this, [this] { refreshQuietly(); });
    m_refreshTimer->start();
}

QCoro::Task<> WnsPush::refreshQuietly()
{
    // The timer drops the task it starts, so no caller could receive an exception; it ends here.
    try {
        auto refreshing = refreshChannel();
        co_await std::move(refreshing);
    } catch (...) {
        qCWarning(lcModule, "renewing the push channel failed");
        // A renewal that fails leaves the current address in place until the next one.
    }
}

QCoro::Task<> WnsPush::refreshChannel()
{
    const QPointer<WnsPush> self(this);
    auto creating = callHost(QStringLiteral("createChannel"),
                                   EncodableValue(EncodableMap{{QStringLiteral("remoteId"), build::wnsRemoteId}}));
    const MethodResponse response = co_await std::move(creating);
    if (!self || m_disposed)
        co_return;
    const auto *success = std::get_if<engine::MethodSuccess>(&response);
    // A reply without ok set to true and a non-empty uri ends the renewal without an exception:
    // m_channelUri keeps its former value and nothing is sent.
    if (!success || !isTrue(success->value, QStringLiteral("ok")))
        co_return;
    const EncodableValue *uri = success->value.find(QStringLiteral("uri"));
    if (!uri || !uri->is<QString>() || uri->getIf<QString>()->isEmpty())
        co_return;
    m_channelUri = *uri->getIf<QString>();
    auto syncing = syncAll();
    co_await std::move(syncing);
}

QCoro::Task<> WnsPush::syncAll()
{
    if (!m_channelUri || m_disposed)
        co_return;
    const QPointer<WnsPush> self(this);
    // A renewal during this run changes the address; this run finishes with the one it began with.
    const QString uri = *m_channelUri;
    // A snapshot used only to decide what to skip. Changes are gathered in edits and applied
    // together after the loop, against the record as it stands then.
    const nlohmann::ordered_json record = readState();
    std::vector<RecordEdit> edits;
    bool recreationDue = false;

    // The loop walks its own copy, because the sign-out handler awaited below may change the
    // registry's deployments.
    const QList<Deployment> deployments = m_registry.all();
    for (const Deployment &deployment : deployments) {
        // Without an API key there is nothing to sign the request with, so such deployments are
        // passed over along with inactive ones and the demo server.
        if (deployment.status != DeploymentStatus::active || deployment.baseUrl == build::demoServerBaseUrl
            || !deployment.apiKeyId)
            continue;
        const QList<qint64> orgIds = deployment.orgIds;
        for (const qint64 orgId : orgIds) {
            const std::string member = memberName(deployment.id, orgId);
            const auto found = record.find(member);
            if (found != record.end() && skips(*found, uri))
                continue;

            auto sending = sendAddress(deployment, orgId, uri);
            const SendResult sent = co_await std::move(sending);
            if (!self || m_disposed)
                co_return;
            switch (sent) {
            case SendResult::signedOut: {
                // Copied into the coroutine's frame so that the callable survives if signing out
                // destroys this object.
                auto onSignedOut = m_onSignedOut;
                auto signingOut = onSignedOut(deployment.id, orgId);
                co_await std::move(signingOut);
                if (!self || m_disposed)
                    co_return;
                edits.push_back({member, std::nullopt});
                break;
            }
            case SendResult::conflict:
                // Recreation waits until the loop ends, so several conflicts lead to one new
                // channel. Erasing the member makes the next run send the address again.
                recreationDue = true;
                edits.push_back({member, std::nullopt});
                break;
            case SendResult::accepted:
            case SendResult::refused:
                // Refusals are recorded too, with their time, so that skips can space out the
                // retries.
                edits.push_back({member, nlohmann::ordered_json{{"uri", json::toStd(uri)},
                                                                {"ok", sent == SendResult::accepted},
                                                                {"at", json::timeToJson(m_clock.now())}}});
                break;
            }
        }
    }

    // Must come before the recreation, whose refreshChannel runs syncAll again and reads this
    // record.
    writeEdits(edits);
    if (recreationDue && !m_recreated) {
        // Set before the call: the nested syncAll may meet another conflict, and without the flag
        // the two would keep calling each other.
        m_recreated = true;
        auto recreating = recreateChannel();
        co_await std::move(recreating);
    }
}

QCoro::Task<WnsPush::SendResult> WnsPush::sendAddress(Deployment deployment, qint64 orgId, QString uri)
{
    // Every failure becomes a result, so one server's trouble does not stop the loop in syncAll
    // from reaching the others. Only a revoked device or a conflict gets special treatment;
    // anything else is a refusal to be retried later.
    try {
        const auto api = m_registry.apiFor(deployment);
        auto sending = api->signedPost(pushTokenPath, deployment.id, deployment.apiKeyId.value_or(QString()),
                                       m_registry.deviceKeys(), orgId,
                                       {{"pushTransport", "wns"}, {"pushToken", json::toStd(uri)}});
        co_await std::move(sending);
        co_return SendResult::accepted;
    } catch (const DeviceRevokedFailure &) {
        co_return SendResult::signedOut;
    } catch (const ConflictFailure &) {
        co_return SendResult::conflict;
    } catch (...) {
        qCWarning(lcModule, "sending the push channel address failed");
        co_return SendResult::refused;
    }
}

bool WnsPush::skips(const nlohmann::ordered_json &member, const QString &uri) const
{
    if (!member.is_object())
        return false;
    const auto sentUri = member.find("uri");
    // A different address is sent at once, whatever became of the old one.
    if (sentUri == member.end() || !sentUri->is_string() || json::toQString(*sentUri) != uri)
        return false;
    if (member.value("ok", nlohmann::ordered_json()) == true)
        return true;
    const auto at = json::lenientTime(member, "at");
    // Only a refused address gets this far. If retryAfter were 600 seconds, a refusal 599 seconds
    // old would still be skipped and one 600 seconds old sent again. Without a readable time it is
    // sent.
    return at && at->secsTo(m_clock.now()) < retryAfter.count();
}

QCoro::Task<> WnsPush::recreateChannel()
{
    const QPointer<WnsPush> self(this);
    auto closing = callHost(QStringLiteral("closeChannel"));
    co_await std::move(closing);
    if (!self || m_disposed)
        co_return;
    auto refreshing = refreshChannel();
    co_await std::move(refreshing);
}

nlohmann::ordered_json WnsPush::readState() const
{
    nlohmann::ordered_json record = m_store.readMap();
    // Anything but an object is replaced by an empty one, because the lookups and erasures by key
    // elsewhere need an object.
    return record.is_object() ? record : nlohmann::ordered_json::object();
}

// Applied to the record as it is now, so that members another run wrote meanwhile stay.
void WnsPush::writeEdits(const std::vector<RecordEdit> &edits)
{
    if (edits.empty())
        return;
    const nlohmann::ordered_json before = readState();
    nlohmann::ordered_json record = before;
    for (const RecordEdit &edit : edits) {
        // An edit with a value replaces the whole member and one without removes it; removing an
        // absent member does nothing.
        if (edit.value)
            record[edit.member] = *edit.value;
        else
            record.erase(edit.member);
    }
    // Edits that change nothing cause no write to storage.
    if (record != before)
        m_store.write(record);
}

QCoro::Task<> WnsPush::forget(QString deploymentId)
{
    // The separator belongs to the prefix: forgetting "d1" removes "d1|42" but leaves "d12|42"
    // alone.
    const std::string prefix = json::toStd(deploymentId + u'|');
    nlohmann::ordered_json record = readState();
    std::vector<RecordEdit> edits;
    for (const auto &member : record.items()) {
        if (member.key().starts_with(prefix))
            edits.push_back({member.key(), std::nullopt});
    }
    writeEdits(edits);
    co_return;
}

bool WnsPush::accepted(const Deployment &deployment) const
{
    // The empty list needs its own test, since all_of is true for no elements and would report
    // acceptance by nobody.
    if (!m_channelUri || deployment.orgIds.isEmpty())
        return false;
    const nlohmann::ordered_json record = readState();
    return std::all_of(deployment.orgIds.cbegin(), deployment.orgIds.cend(), [&](qint64 orgId) {
        const auto found = record.find(memberName(deployment.id, orgId));
        return found != record.end() && found->is_object() && found->value("ok", nlohmann::ordered_json()) == true
            && found->value("uri", nlohmann::ordered_json()) == json::toStd(*m_channelUri);
    });
}

QCoro::Task<> WnsPush::bringToFront()
{
    try {
        auto bringing = callHost(QStringLiteral("bringToFront"));
        co_await std::move(bringing);
    } catch (...) {
        qCWarning(lcModule, "bringing the window to the front failed");
        // Only a convenience: the toast's request opens either way.
    }
}

void WnsPush::dispose()
{
    // Coroutines still waiting see this flag when they resume and stop. Destroying the timer ends
    // the renewals, and the empty handler detaches this object from the host's calls.
    m_disposed = true;
    m_refreshTimer.reset();
    m_channel.setMethodCallHandler({});
}

std::optional<PushPayload> WnsPush::decodePayload(const EncodableValue &argument)
{
    const QString *text = argument.getIf<QString>();
    if (!text || text->isEmpty())
        return std::nullopt;
    // With exceptions turned off, malformed text yields a discarded value, which is not an object
    // and so ends in the nullopt below.
    const auto parsed = nlohmann::ordered_json::parse(text->toStdString(), nullptr, false);
    if (!parsed.is_object())
        return std::nullopt;
    const auto data = parsed.find("data");
    // Fields may sit under "data" or at the top level: {"data":{"a":"x"},"b":"y"} gives only a,
    // while {"a":"x","b":"y"} gives both. A "data" that is not an object is treated as an ordinary
    // field.
    const nlohmann::ordered_json &source = data != parsed.end() && data->is_object() ? *data : parsed;

    PushPayload payload;
    for (const auto &[key, value] : source.items()) {
        // Null fields are left out, so a reader of the payload sees them as absent.
        if (!value.is_null())
            payload.insert(QString::fromStdString(key), json::writtenAsText(value));
    }
    return payload;
}

void WnsPush::handleCall(const engine::MethodCall &call, const engine::MethodResult &result)
{
    // Calls that are not handled still get a success reply, so the host is not left waiting; the
    // same goes for an argument that cannot be decoded.
    if (call.method != QLatin1String("onPush") || m_disposed) {
        result.success();
        return;
    }
    auto payload = decodePayload(call.arguments);
    if (!payload) {
        result.success();
        return;
    }
    deliver(std::move(*payload), result);
}

// Takes the payload and the result by value, because handleCall returns at the first suspension
// and its references may end. The host gets its reply once the handler has finished, and gets
// success even when the handler threw.
QCoro::Task<> WnsPush::deliver(PushPayload payload, engine::MethodResult result)
{
    // A copy, so the handler's captures outlive this object if it goes meanwhile.
    const PayloadHandler handler = m_onPayload;
    try {
        auto handling = handler(std::move(payload));
        co_await std::move(handling);
    } catch (...) {
        qCWarning(lcModule, "handling a push payload failed");
        // The payload is lost; the request still arrives by the next pending check.
    }
    result.success();
}

} // namespace quillmar
