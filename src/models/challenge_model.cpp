/*
 * Shows one sign-in request at a time, counts down its lifetime, and signs and sends the user's
 * answer. present() opens a request or queues it behind the open one; open() fetches its details
 * or takes those stored by presentPending(), and finish() clears the sheet and opens the next.
 * approve() and deny() go through respond(), which settles user verification and the key before
 * signAndSend() sends and settle() applies the verdict. Opening, finishing or outside resolution
 * raises m_generation, and a task resuming with an older ticket must leave the state alone.
 */
#include "models/challenge_model.h"

#include "api/module_logging.h"
#include "api/quillmar_api.h"
#include "crypto/device_keys.h"
#include "crypto/signing_texts.h"
#include "enrollment/enrollment_service.h"
#include "state/deployment_registry.h"
#include "theme/app_colors.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace quillmar {

namespace {

using namespace std::chrono_literals;

const QString notEnrolledText = QStringLiteral("This device is no longer enrolled.");
const QString rejectedText = QStringLiteral("The server rejected this response. It may have already been handled.");

// Compares flow and organisation besides the id, with the flow in any letter case.
bool sameRequest(const PushEnvelope &envelope, const QString &challengeId, const QString &flow, qint64 orgId)
{
    return envelope.challengeId == challengeId && envelope.flow.toLower() == flow.toLower()
           && envelope.orgId == orgId;
}

QString signingFailureText(DeviceKeyFailure failure)
{
    switch (failure) {
    case DeviceKeyFailure::userCancelled:
        return QStringLiteral("Not confirmed. Try again.");
    case DeviceKeyFailure::keyInvalidated:
        return QStringLiteral("Your biometric key changed. Try again.");
    default:
        return QStringLiteral("Could not sign this response.");
    }
}

} // namespace

ChallengeModel::ChallengeModel(DeploymentRegistry &registry, EnrollmentService &enrollment, QObject *parent)
    : QObject(parent), m_registry(registry), m_enrollment(enrollment)
{
    m_ticker.setInterval(1s);
    connect(&m_ticker, &QTimer::timeout, this, &ChallengeModel::tick);
}

ChallengeModel::~ChallengeModel() = default;

void ChallengeModel::setApprovalBiometricEnabled(ApprovalBiometricEnabled enabled)
{
    m_approvalBiometricEnabled = std::move(enabled);
}

void ChallengeModel::setApprovalPrompt(ApprovalPrompt prompt)
{
    m_approvalPrompt = std::move(prompt);
}

void ChallengeModel::notify()
{
    if (!m_disposed)
        emit changed();
}

// Static, because the model may be gone when a task resumes; self is therefore tested before the
// generation is read. A task holding ticket 3 is stale once finish() has made the generation 4.
bool ChallengeModel::isStale(const QPointer<ChallengeModel> &self, quint64 ticket)
{
    return !self || self->m_generation != ticket;
}

// ---- queue and fetch ----

QCoro::Task<> ChallengeModel::present(PushEnvelope envelope)
{
    // Ids answered, closed or resolved before are remembered, so a repeated push does not bring
    // the request back.
    if (m_handled.contains(envelope.challengeId))
        co_return;
    // An open request is not replaced: a newcomer waits in the queue until finish() reaches it.
    if (!m_envelope) {
        auto opening = open(std::move(envelope));
        co_await std::move(opening);
        co_return;
    }
    const bool queued = std::any_of(m_queue.cbegin(), m_queue.cend(), [&](const PushEnvelope &waiting) {
        return waiting.challengeId == envelope.challengeId;
    });
    if (queued)
        co_return;
    m_queue.append(std::move(envelope));
    notify();
}

// Turns an item of the pending list into the same form as a push. The details go into m_prefetched
// under the id, and the deployment id on the envelope tells open() to use them instead of
// fetching.
QCoro::Task<> ChallengeModel::presentPending(Deployment deployment, qint64 orgId, ActivityItem item)
{
    const QString id = item.challengeId;
    if (id.isEmpty() || m_handled.contains(id) || (m_envelope && m_envelope->challengeId == id))
        co_return;

    Challenge challenge;
    challenge.status = item.status;
    // progress() measures against this value: 45 seconds left show as 0.75, and 90 are clamped to
    // 1.
    challenge.ttlSeconds = 60;
    challenge.secondsRemaining = item.expiresAt ? m_registry.clock().now().secsTo(*item.expiresAt) : 60;
    // With this false, respond() does not plan the biometric key at first; if the server then
    // rejects the device key's signature, the retry can use the biometric key.
    challenge.requireBiometric = false;
    challenge.expiresAt = item.expiresAt;
    challenge.requester = item.email;
    challenge.resource = item.resource;
    challenge.location = item.location;
    challenge.risk = item.risk;
    challenge.reasons = item.reasons;
    challenge.bindingMessage = item.bindingMessage;
    // Stored before present(), because with no other request showing open() looks for it straight
    // away and drops a request it cannot find here.
    m_prefetched.insert(id, std::move(challenge));

    PushEnvelope envelope;
    envelope.challengeId = id;
    envelope.flow = item.flow;
    envelope.orgId = orgId;
    envelope.baseUrl = deployment.baseUrl;
    envelope.expiresAt = item.expiresAt;
    envelope.email = item.email;
    envelope.bindingMessage = item.bindingMessage;
    envelope.deploymentId = deployment.id;
    auto presenting = present(std::move(envelope));
    co_await std::move(presenting);
}

QCoro::Task<> ChallengeModel::open(PushEnvelope envelope)
{
    const QPointer<ChallengeModel> self(this);
    // Raising the generation makes every task of the previous request stale.
    const quint64 ticket = ++m_generation;
    m_envelope = envelope;
    m_challenge.reset();
    m_error.reset();
    m_resolvedElsewhere = false;
    m_wrongNumber = false;
    m_phase = SheetPhase::fetching;
    notify();

    if (envelope.deploymentId) {
        m_deployment = m_registry.byId(*envelope.deploymentId);
        // Taken out even when the deployment is gone, so nothing of the request lingers.
        const bool wasPrefetched = m_prefetched.contains(envelope.challengeId);
        Challenge prefetched = m_prefetched.take(envelope.challengeId);
        // Without both the deployment and the stored details there is nothing to show, so the
        // sheet moves on to the next request in the queue.
        if (!m_deployment || !wasPrefetched) {
            finish();
            co_return;
        }
        m_challenge = std::move(prefetched);
        m_phase = SheetPhase::ready;
        startTicker();
        notify();
        co_return;
    }

    m_deployment = m_registry.resolveForPush(envelope.baseUrl, envelope.orgId);
    if (!m_deployment) {
        finish();
        co_return;
    }
    const auto api = m_registry.apiFor(*m_deployment);
    try {
        auto fetching = api->getChallenge(envelope.challengeId, envelope.fetchToken, envelope.flow, envelope.orgId);
        Challenge challenge = co_await std::move(fetching);
        if (isStale(self, ticket))
            co_return;
        // A request that is no longer pending opens directly on its outcome and cannot be
        // answered, since respond() needs the ready phase.
        m_phase = challenge.status == ChallengeStatus::pending ? SheetPhase::ready : SheetPhase::done;
        m_challenge = std::move(challenge);
        startTicker();
    } catch (const ApiFailure &failure) {
        if (isStale(self, ticket))
            co_return;
        // The envelope stays set, so later requests keep queueing until this one is closed or
        // resolved.
        m_phase = SheetPhase::error;
        m_error = describe(failure);
    } catch (const JsonTypeError &) {
        // A request the server describes unreadably cannot be answered; without this the
        // sheet would wait on it for good and hold every later request back.
        if (isStale(self, ticket))
            co_return;
        m_phase = SheetPhase::error;
    }
    notify();
}

// The lambda captures nothing and takes its data as parameters: those are copied into the
// coroutine's frame, whereas captures would die with the temporary lambda at the first wait.
void ChallengeModel::openDetached(PushEnvelope envelope)
{
    // Nobody awaits the opening: it handles its own failures and stops once the model is gone.
    [](QPointer<ChallengeModel> self, PushEnvelope next) -> QCoro::Task<> {
        try {
            auto opening = self->open(std::move(next));
            co_await std::move(opening);
        } catch (...) {
            qCWarning(lcModule, "opening a request failed");
            // Server failures are on the sheet already; there is no one to tell of others.
        }
    }(QPointer<ChallengeModel>(this), std::move(envelope));
}

// Clears the open request and starts the next one in the queue. The state is emptied and announced
// first, so listeners see the old request go before another appears.
void ChallengeModel::finish()
{
    m_ticker.stop();
    ++m_generation;
    m_envelope.reset();
    m_challenge.reset();
    m_deployment.reset();
    m_error.reset();
    m_phase = SheetPhase::fetching;
    notify();

    // A request answered or closed meanwhile, perhaps pushed a second time while it was open,
    // is never shown again.
    while (!m_queue.isEmpty()) {
        PushEnvelope next = m_queue.takeFirst();
        if (m_handled.contains(next.challengeId)) {
            // Details stored for a skipped request would otherwise stay behind, as open() is what
            // normally takes them out.
            m_prefetched.remove(next.challengeId);
            continue;
        }
        // One request is opened and the loop ends. If that one's deployment is gone, open() calls
        // finish() itself, which goes on with the rest of the queue.
        openDetached(std::move(next));
        return;
    }
}

void ChallengeModel::close(const QString &challengeId)
{
    // A late close for a request that has already given way to another must not close the new one.
    if (!m_envelope || m_envelope->challengeId != challengeId)
        return;
    // Marked before finish(), which skips handled ids and so also drops a second push of this
    // request from the queue.
    m_handled.insert(challengeId);
    finish();
}

// Takes in the news that a request was resolved elsewhere: it leaves the queue if it waits there,
// and if it is open the sheet turns to the outcome. An outcome already on the sheet is kept.
void ChallengeModel::dismissResolved(const QString &challengeId, const QString &flow, qint64 orgId,
                                     const std::optional<QString> &status)
{
    m_handled.insert(challengeId);
    m_prefetched.remove(challengeId);
    const auto removed = m_queue.removeIf(
        [&](const PushEnvelope &waiting) { return sameRequest(waiting, challengeId, flow, orgId); });

    if (m_envelope && sameRequest(*m_envelope, challengeId, flow, orgId) && m_phase != SheetPhase::done) {
        m_ticker.stop();
        // A fetch or an answer still under way for this request must not undo the outcome.
        ++m_generation;
        ChallengeStatus resolved = challengeStatusFromWire(status);
        // A status that cannot be recognised is shown as expired, so the sheet still ends on an
        // outcome.
        if (resolved == ChallengeStatus::unknown)
            resolved = ChallengeStatus::expired;
        // Empty when the details were still being fetched; the sheet is then done without a
        // challenge.
        m_challenge = statusCopy(resolved);
        m_resolvedElsewhere = true;
        m_phase = SheetPhase::done;
        m_error.reset();
        notify();
        return;
    }
    if (removed > 0)
        notify();
}

void ChallengeModel::dispose()
{
    // Running tasks go on, but notify() stays silent from here.
    m_disposed = true;
    m_ticker.stop();
}

// ---- countdown ----

void ChallengeModel::startTicker()
{
    m_ticker.start();
}

void ChallengeModel::tick()
{
    // While an answer is being verified or sent, the countdown must not replace it with an expiry.
    // The timer keeps running, so the check resumes if the phase returns to ready.
    if (m_phase != SheetPhase::ready)
        return;
    if (secondsRemaining() <= 0) {
        m_ticker.stop();
        m_challenge = statusCopy(ChallengeStatus::expired);
        m_phase = SheetPhase::done;
    }
    notify();
}

// Prefers the challenge's own expiry, then the one on the envelope. With an expiry at 12:00:30, a
// clock at 12:00:10 gives 20 and one at 12:00:40 gives 0 rather than -10. With neither, the stored
// number of seconds is returned, which does not count down.
qint64 ChallengeModel::secondsRemaining() const
{
    std::optional<QDateTime> expiry = m_challenge ? m_challenge->expiresAt : std::nullopt;
    if (!expiry && m_envelope)
        expiry = m_envelope->expiresAt;
    if (expiry)
        return std::max<qint64>(0, m_registry.clock().now().secsTo(*expiry));
    return m_challenge ? std::max<qint64>(0, m_challenge->secondsRemaining) : 0;
}

double ChallengeModel::progress() const
{
    const qint64 ttl = m_challenge ? m_challenge->ttlSeconds : 60;
    // Avoids a division by zero; otherwise 15 seconds left of 60 give 0.25.
    if (ttl == 0)
        return 0;
    return std::clamp(double(secondsRemaining()) / double(ttl), 0.0, 1.0);
}

// Builds a new challenge with the given status and only the fields named here, so others fall back
// to their defaults. A field that should still show on an outcome must be added to this list.
std::optional<Challenge> ChallengeModel::statusCopy(ChallengeStatus status) const
{
    if (!m_challenge)
        return std::nullopt;
    Challenge copy;
    copy.status = status;
    copy.ttlSeconds = m_challenge->ttlSeconds;
    copy.secondsRemaining = 0;
    copy.requireBiometric = false;
    copy.expiresAt = m_challenge->expiresAt;
    copy.requester = m_challenge->requester;
    copy.resource = m_challenge->resource;
    copy.location = m_challenge->location;
    copy.risk = m_challenge->risk;
    copy.reasons = m_challenge->reasons;
    copy.bindingMessage = m_challenge->bindingMessage;
    return copy;
}

// Unlike statusCopy(), gives a challenge even when none was loaded, so an answered request has a
// status to show.
Challenge ChallengeModel::answeredCopy(ChallengeStatus status) const
{
    if (auto copy = statusCopy(status))
        return *copy;
    Challenge bare;
    bare.status = status;
    return bare;
}

// The first matching type decides the text, so the order of the checks matters where one failure
// type derives from another. A type not listed shows its own message.
QString ChallengeModel::describe(const ApiFailure &failure)
{
    if (const auto *network = dynamic_cast<const NetworkFailure *>(&failure)) {
        return network->tls() ? QStringLiteral("Could not verify the server certificate.")
                              : QStringLiteral("Can't reach the server. If it's internal, check your VPN.");
    }
    if (dynamic_cast<const WrongNumberFailure *>(&failure) || dynamic_cast<const ConflictFailure *>(&failure)
        || dynamic_cast<const InviteFailure *>(&failure)) {
        return failure.message();
    }
    if (const auto *person = dynamic_cast<const DifferentPersonFailure *>(&failure))
        return person->userMessage();
    if (dynamic_cast<const MaxDevicesFailure *>(&failure))
        return QStringLiteral("This account already has the maximum number of phones.");
    if (dynamic_cast<const DeviceRevokedFailure *>(&failure))
        return QStringLiteral("This %1 was signed out of this organization.").arg(deviceNoun);
    if (dynamic_cast<const NotEnrolledFailure *>(&failure))
        return notEnrolledText;
    if (dynamic_cast<const ChallengeExpiredFailure *>(&failure))
        return QStringLiteral("This request expired.");
    if (dynamic_cast<const AlreadyResolvedFailure *>(&failure))
        return QStringLiteral("This request was already answered.");
    if (dynamic_cast<const ServerFailure *>(&failure)) {
        // Recognised by words in the server's message, in this exact letter case; other wordings
        // are shown as they came.
        if (failure.message().contains(QLatin1String("number matching")))
            return QStringLiteral("This sign-in uses number matching. Approve it from its notification.");
        return failure.message();
    }
    if (dynamic_cast<const UnauthorizedFailure *>(&failure))
        return rejectedText;
    return failure.message();
}

// ---- answering ----

QCoro::Task<> ChallengeModel::approve(std::optional<qint64> matchChoice)
{
    auto answering = respond(true, matchChoice);
    co_await std::move(answering);
}

QCoro::Task<> ChallengeModel::deny()
{
    auto answering = respond(false, std::nullopt);
    co_await std::move(answering);
}

// Answers the open request in three steps: confirm the user, choose the signing key, send. The
// ticket is compared after each wait, since the request may have been closed or replaced
// meanwhile.
QCoro::Task<> ChallengeModel::respond(bool approved, std::optional<qint64> matchChoice)
{
    // Approving without the number the request asks for does nothing; denying needs none.
    if (approved && m_challenge && m_challenge->needsNumberMatch() && !matchChoice)
        co_return;
    if (!m_envelope || !m_deployment || m_phase != SheetPhase::ready)
        co_return;
    // The phase stays ready while the user verifies or a key is registered: only this keeps a
    // second tap from starting a second answer.
    if (m_answering == m_generation)
        co_return;

    const QPointer<ChallengeModel> self(this);
    const quint64 ticket = m_generation;
    // Holds the ticket rather than a plain flag, so an answer still waiting for an earlier request
    // does not block the one open now.
    m_answering = ticket;
    // Clears the mark on every way out, exceptions included, but only if it is still this
    // answer's: when answer 5 ends after answer 7 has begun, the mark of 7 stays.
    struct AnsweringEnd {
        QPointer<ChallengeModel> model;
        quint64 ticket;
        ~AnsweringEnd()
        {
            if (model && model->m_answering == ticket)
                model->m_answering.reset();
        }
    } answeringEnd{self, ticket};

    if (m_error) {
        m_error.reset();
        notify();
    }
    // A copy, because m_deployment can be reset or renewed during the waits below.
    const Deployment asAsked = *m_deployment;
    const bool wantsMfa = approved && m_challenge && m_challenge->requireBiometric;
    const bool mfaPlanned = wantsMfa && asAsked.hasBiometricKey;

    // The biometric key verifies the user while signing, so the separate confirmation is asked
    // only when that key is not planned. A denial is not confirmed here.
    if (approved && !mfaPlanned) {
        auto confirming = confirmApproval(ticket);
        if (!co_await std::move(confirming))
            co_return;
    }

    bool useMfa = false;
    if (mfaPlanned) {
        // The deployment may list a biometric key that can no longer sign, so the key itself is
        // checked before it is relied on.
        auto checking = m_registry.deviceKeys().isUsable(asAsked.id, DeviceKeyKind::mfa);
        useMfa = co_await std::move(checking);
        if (isStale(self, ticket))
            co_return;
        if (!useMfa) {
            std::optional<Deployment> renewed;
            bool cancelled = false;
            try {
                auto registering = m_enrollment.registerBiometricKey(asAsked);
                renewed = co_await std::move(registering);
            } catch (const DeviceKeyException &failure) {
                // Only a cancel stops the answer; other key failures fall back to the device key.
                cancelled = failure.failure() == DeviceKeyFailure::userCancelled;
            } catch (const ApiFailure &) {
                // The device key signs instead, and the server decides.
            }
            if (isStale(self, ticket))
                co_return;
            if (cancelled) {
                m_error = signingFailureText(DeviceKeyFailure::userCancelled);
                notify();
                co_return;
            }
            if (renewed) {
                // Must be in place before signAndSend(), which reads the key id from m_deployment.
                m_deployment = std::move(renewed);
                useMfa = true;
            } else {
                // The Windows Hello key would have verified the user; the device key cannot.
                auto confirming = confirmApproval(ticket);
                if (!co_await std::move(confirming))
                    co_return;
            }
        }
    }

    // A retry is meant for approvals from the pending list that the device key signs although a
    // biometric key exists: their details do not say whether the server wants the biometric one.
    const bool allowRetry = approved && !useMfa && m_envelope->deploymentId && asAsked.hasBiometricKey;
    const std::optional<qint64> number = approved ? matchChoice : std::nullopt;
    auto sending = signAndSend(ticket, approved, number, allowRetry, useMfa);
    const SendOutcome outcome = co_await std::move(sending);
    if (isStale(self, ticket))
        co_return;
    // The second call does not allow another retry, so an approval is sent at most twice and a
    // second rejection reaches the user.
    if (outcome == SendOutcome::retryWithMfa && allowRetry) {
        auto resending = signAndSend(ticket, approved, number, false, true);
        co_await std::move(resending);
        if (isStale(self, ticket))
            co_return;
    }
    // signAndSend() leaves its final phase and error unannounced; this tells the listeners.
    notify();
}

// True lets the approval go on. False means stop: either the request is stale, or the reason is
// already on the sheet.
QCoro::Task<bool> ChallengeModel::confirmApproval(quint64 ticket)
{
    if (!m_approvalBiometricEnabled || !m_approvalBiometricEnabled())
        co_return true;
    const QPointer<ChallengeModel> self(this);
    // With the setting on but no prompt installed, the result stays unavailable and the approval
    // is held back rather than let through.
    BiometricResult result = BiometricResult::unavailable;
    if (m_approvalPrompt) {
        auto prompting = m_approvalPrompt();
        result = co_await std::move(prompting);
    }
    if (isStale(self, ticket))
        co_return false;
    if (result == BiometricResult::success)
        co_return true;
    m_error = result == BiometricResult::unavailable
                  ? QStringLiteral("This %1 has no screen lock to confirm with. Set one up, or turn off Biometric "
                                   "for approval in Settings.")
                        .arg(deviceNoun)
                  : QStringLiteral("Not approved. Confirm with your fingerprint or face to approve.");
    notify();
    co_return false;
}

// Signs one answer and sends it. The caller must have checked the ticket just before, as both the
// deployment and the envelope are read without a test.
QCoro::Task<ChallengeModel::SendOutcome> ChallengeModel::signAndSend(quint64 ticket, bool approved,
                                                                     std::optional<qint64> matchChoice,
                                                                     bool allowRetry, bool useMfa)
{
    const QPointer<ChallengeModel> self(this);
    const Deployment deployment = *m_deployment;
    const PushEnvelope envelope = *m_envelope;
    const auto keyId = useMfa ? deployment.mfaKeyId : deployment.apiKeyId;
    if (!keyId) {
        m_phase = SheetPhase::error;
        m_error = notEnrolledText;
        co_return SendOutcome::done;
    }

    m_phase = useMfa ? SheetPhase::verifying : SheetPhase::submitting;
    notify();

    // Taken once, because the signed text and the answer must carry the same time.
    const QString signedAt = Signing::rfc3339(m_registry.clock().now());
    const Signing::Response response{approved, envelope.challengeId, *keyId, signedAt, useMfa};
    // The number is part of the signed text in the third form only; signatureVersion below must
    // follow the same choice.
    const QString text = matchChoice ? Signing::responseV3(response, *matchChoice) : Signing::responseV2(response);
    QString signature;
    std::optional<DeviceKeyFailure> signingFailure;
    try {
        auto signing = m_registry.deviceKeys().sign(deployment.id, useMfa ? DeviceKeyKind::mfa : DeviceKeyKind::api,
                                                    text, promptReason(approved));
        signature = co_await std::move(signing);
    } catch (const DeviceKeyException &failure) {
        signingFailure = failure.failure();
    }
    if (isStale(self, ticket))
        co_return SendOutcome::done;
    if (signingFailure) {
        // Nothing was sent, so the request returns to ready and the user can try again.
        m_phase = SheetPhase::ready;
        m_error = signingFailureText(*signingFailure);
        co_return SendOutcome::done;
    }

    m_phase = SheetPhase::submitting;
    notify();

    ChallengeAnswer answer;
    answer.approved = approved;
    answer.challengeId = envelope.challengeId;
    answer.isAd = envelope.isAdFlow();
    answer.keyId = *keyId;
    answer.matchChoice = matchChoice;
    answer.orgId = envelope.orgId;
    answer.signature = signature;
    answer.signatureVersion = matchChoice ? 3 : 2;
    answer.signedAt = signedAt;
    answer.userVerified = useMfa;
    std::exception_ptr failure;
    try {
        const auto api = m_registry.apiFor(deployment);
        auto sending = api->respond(std::move(answer));
        co_await std::move(sending);
    } catch (const ApiFailure &) {
        // Kept for settle(), which may run only after the ticket check below. Other exceptions
        // pass on to the caller.
        failure = std::current_exception();
    }
    if (isStale(self, ticket))
        co_return SendOutcome::done;

    bool refresh = false;
    const SendOutcome outcome = settle(failure, approved, allowRetry, refresh);
    if (refresh) {
        auto refreshing = refreshStatus(ticket);
        co_await std::move(refreshing);
        if (isStale(self, ticket))
            co_return SendOutcome::done;
        // Set whether or not the new status could be fetched: the request was answered before, so
        // it cannot be answered again.
        m_phase = SheetPhase::done;
        m_ticker.stop();
    }
    co_return outcome;
}

// Applies the server's verdict on one answer. Sets refresh when the request was answered
// before and its status must be fetched again before it is done.
ChallengeModel::SendOutcome ChallengeModel::settle(const std::exception_ptr &failure, bool approved,
                                                   bool allowRetry, bool &refresh)
{
    const QString id = m_envelope->challengeId;
    const auto answered = [&](ChallengeStatus status) {
        m_handled.insert(id);
        m_challenge = answeredCopy(status);
        m_phase = SheetPhase::done;
        m_ticker.stop();
    };
    if (!failure) {
        answered(approved ? ChallengeStatus::approved : ChallengeStatus::denied);
        return SendOutcome::done;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const WrongNumberFailure &) {
        // A wrong number ends the request as denied, and the flag lets the sheet tell it from a
        // chosen denial.
        m_wrongNumber = true;
        answered(ChallengeStatus::denied);
    } catch (const UnauthorizedFailure &) {
        // The state is left as it is, because respond() signs and sends again at once.
        if (allowRetry)
            return SendOutcome::retryWithMfa;
        // Not marked as handled, so the user can answer again.
        m_phase = SheetPhase::ready;
        m_error = rejectedText;
    } catch (const AlreadyResolvedFailure &) {
        m_handled.insert(id);
        refresh = true;
    } catch (const ChallengeExpiredFailure &) {
        m_handled.insert(id);
        m_challenge = statusCopy(ChallengeStatus::expired);
        m_phase = SheetPhase::done;
        m_ticker.stop();
    } catch (const ApiFailure &other) {
        // Must stay the last handler, since ApiFailure as the base would catch the types above
        // too. The request stays open for another try, for example after a network failure.
        m_phase = SheetPhase::ready;
        m_error = describe(other);
    }
    return SendOutcome::done;
}

// Replaces the challenge with the server's current view of it; the phase is left to the caller.
QCoro::Task<> ChallengeModel::refreshStatus(quint64 ticket)
{
    if (!m_deployment || !m_envelope)
        co_return;
    if (m_envelope->deploymentId) {
        // A pending-list request has no fetch token to ask again with.
        if (m_challenge)
            m_challenge = statusCopy(ChallengeStatus::unknown);
        co_return;
    }
    const QPointer<ChallengeModel> self(this);
    const PushEnvelope envelope = *m_envelope;
    try {
        const auto api = m_registry.apiFor(*m_deployment);
        auto fetching = api->getChallenge(envelope.challengeId, envelope.fetchToken, envelope.flow, envelope.orgId);
        Challenge challenge = co_await std::move(fetching);
        if (isStale(self, ticket))
            co_return;
        m_challenge = std::move(challenge);
    } catch (const ApiFailure &) {
        // The old challenge stays; the sheet shows it as already handled.
    } catch (const JsonTypeError &) {
    }
}

// Names what is being answered in the signing prompt: the resource if it has a name, else the
// requester, else a general phrase. A resource named Payroll gives "Approve Payroll".
QString ChallengeModel::promptReason(bool approved) const
{
    QString subject = QStringLiteral("this sign-in");
    if (m_challenge && m_challenge->resource && m_challenge->resource->name
        && !m_challenge->resource->name->isEmpty()) {
        subject = *m_challenge->resource->name;
    } else if (m_challenge && m_challenge->requester && !m_challenge->requester->isEmpty()) {
        subject = *m_challenge->requester;
    }
    return approved ? QStringLiteral("Approve ") + subject : QStringLiteral("Confirm it's you to deny ") + subject;
}

} // namespace quillmar
