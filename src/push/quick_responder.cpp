/*
 * Answers a sign-in request straight from a toast action: it finds the deployment, fetches the
 * request, decides whether an answer may be given without the app, then signs and sends it.
 * respond wraps fetchAndAnswer and turns its exceptions into outcomes. A responder either borrows
 * the running program's registry or, through standalone, owns a clock, device keys and registry
 * that must be loaded before use.
 */
#include "push/quick_responder.h"

#include "api/module_logging.h"
#include "api/api_failure.h"
#include "api/http_client.h"
#include "api/quillmar_api.h"
#include "api/server_clock.h"
#include "crypto/device_keys.h"
#include "crypto/signing_texts.h"
#include "state/deployment_registry.h"

namespace quillmar {

struct QuickResponder::Services {
    explicit Services(const StandalonePlatform &platform)
        : clock(platform.preferences, platform.clock),
          deviceKeys(createPlatformDeviceKeys(platform.messenger, platform.hello, platform.clock)),
          registry(
              [](const QString &baseUrl, ServerClock &serverClock) {
                  return std::make_shared<QuillmarApi>(baseUrl, serverClock, createPlatformHttpClient(),
                                                       QuillmarApi::defaultTimeout);
              },
              clock, *deviceKeys, platform.storage, platform.preferences)
    {
    }

    // The registry is built with references to the clock and the device keys, so both are declared
    // before it and destroyed after it.
    ServerClock clock;
    std::unique_ptr<DeviceKeys> deviceKeys;
    DeploymentRegistry registry;
};

QuickResponder::QuickResponder(DeploymentRegistry &registry) : m_registry(registry) {}

// m_services is declared before m_registry, so it is already filled when the reference is taken
// from it; the parameter is empty by then.
QuickResponder::QuickResponder(std::unique_ptr<Services> services)
    : m_services(std::move(services)), m_registry(m_services->registry)
{
}

// Defined here because the header only declares Services, and destroying the unique_ptr needs the
// complete type.
QuickResponder::~QuickResponder() = default;

QCoro::Task<std::unique_ptr<QuickResponder>> QuickResponder::standalone(StandalonePlatform platform)
{
    auto services = std::make_unique<Services>(platform);
    auto loadingOffset = services->clock.load();
    co_await std::move(loadingOffset);
    auto loadingDeployments = services->registry.load();
    co_await std::move(loadingDeployments);
    // The constructor is private, so make_unique cannot reach it. The services live on the heap,
    // so the registry reference stays valid as ownership moves.
    co_return std::unique_ptr<QuickResponder>(new QuickResponder(std::move(services)));
}

QCoro::Task<QuickOutcome> QuickResponder::respond(PushEnvelope envelope, bool approved, std::optional<qint64> number)
{
    try {
        auto answering = fetchAndAnswer(std::move(envelope), approved, number);
        // Awaited inside the try block; returning the task itself would let its exceptions pass
        // the handlers below.
        co_return co_await std::move(answering);
    } catch (const WrongNumberFailure &) {
        co_return QuickOutcome::wrongNumber;
    } catch (const AlreadyResolvedFailure &) {
        co_return QuickOutcome::alreadyAnswered;
    } catch (const ChallengeExpiredFailure &) {
        co_return QuickOutcome::expired;
    } catch (...) {
        qCWarning(lcModule, "a quick response failed");
        co_return QuickOutcome::failed;
    }
}

QCoro::Task<QuickOutcome> QuickResponder::fetchAndAnswer(PushEnvelope envelope, bool approved,
                                                         std::optional<qint64> number)
{
    const auto deployment = m_registry.resolveForPush(envelope.baseUrl, envelope.orgId);
    if (!deployment || !deployment->apiKeyId)
        co_return QuickOutcome::notOurs;
    const QString keyId = *deployment->apiKeyId;
    const auto api = m_registry.apiFor(*deployment);

    auto fetching = api->getChallenge(envelope.challengeId, envelope.fetchToken, envelope.flow, envelope.orgId);
    const Challenge challenge = co_await std::move(fetching);
    if (challenge.status == ChallengeStatus::expired)
        co_return QuickOutcome::expired;
    // Expiry has its own outcome and is tested first; whatever else is not pending counts as
    // answered.
    if (challenge.status != ChallengeStatus::pending)
        co_return QuickOutcome::alreadyAnswered;
    // Only approvals are held back. With number matching and no number, approving gives needsApp
    // while denying goes on; a required biometric gives needsApp even when a number was supplied.
    if (approved && (challenge.requireBiometric || (challenge.needsNumberMatch() && !number)))
        co_return QuickOutcome::needsApp;

    // A denial drops the number: approving with 42 signs the V3 text and sends version 3, while
    // denying with 42 signs V2 and sends version 2 without a number.
    const std::optional<qint64> sentNumber = approved ? number : std::nullopt;
    // Taken once, because the signed text and the answer must carry the same time string.
    const QString signedAt = Signing::rfc3339(m_registry.clock().now());
    const Signing::Response response{approved, envelope.challengeId, keyId, signedAt, false};
    const QString text = sentNumber ? Signing::responseV3(response, *sentNumber) : Signing::responseV2(response);
    auto signing = m_registry.deviceKeys().sign(deployment->id, DeviceKeyKind::api, text, std::nullopt);
    const QString signature = co_await std::move(signing);

    auto sending = api->respond(ChallengeAnswer{
        .approved = approved,
        .challengeId = envelope.challengeId,
        .isAd = envelope.isAdFlow(),
        .keyId = keyId,
        .matchChoice = sentNumber,
        .orgId = envelope.orgId,
        .signature = signature,
        .signatureVersion = sentNumber ? 3 : 2,
        .signedAt = signedAt,
        .userVerified = false,
    });
    co_await std::move(sending);
    co_return approved ? QuickOutcome::approved : QuickOutcome::denied;
}

} // namespace quillmar
