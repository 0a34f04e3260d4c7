#pragma once

#include "api/activity_item.h"
#include "api/api_failure.h"
#include "api/challenge.h"
#include "models/push_envelope.h"
#include "models/sheet_phase.h"
#include "security/biometrics.h"
#include "state/deployment.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <exception>
#include <functional>
#include <optional>

namespace quillmar {

class DeploymentRegistry;
class EnrollmentService;

// The sign-in request behind the approval sheet: at most one is open, later ones wait first
// in, first out. It fetches the open request, counts down to its expiry, and signs and sends
// the user's answer. Nothing is persisted.
class ChallengeModel : public QObject {
    Q_OBJECT

public:
    using ApprovalBiometricEnabled = std::function<bool()>;
    using ApprovalPrompt = std::function<QCoro::Task<BiometricResult>()>;

    // Both must outlive the model and every task it hands out.
    ChallengeModel(DeploymentRegistry &registry, EnrollmentService &enrollment, QObject *parent = nullptr);
    ~ChallengeModel() override;

    // Whether an approval asks the user to verify first; off while unset.
    void setApprovalBiometricEnabled(ApprovalBiometricEnabled enabled);
    // The verification asked before an approval; taken as unavailable while unset.
    void setApprovalPrompt(ApprovalPrompt prompt);

    // Opens the request, or queues it behind the open one. Requests answered or closed
    // during this run are ignored.
    QCoro::Task<> present(PushEnvelope envelope);
    // A pending request from the server's list, which needs no fetch.
    QCoro::Task<> presentPending(Deployment deployment, qint64 orgId, ActivityItem item);
    // The request was answered on another device.
    void dismissResolved(const QString &challengeId, const QString &flow, qint64 orgId,
                         const std::optional<QString> &status);
    // Puts the named request away for this run and opens the next waiting one. It must be the
    // open one: a late close, from a view that showed a request since put away, changes nothing.
    void close(const QString &challengeId);

    // With the chosen number when the request uses number matching. Nothing happens unless
    // the open request is ready and no answer to it is under way.
    QCoro::Task<> approve(std::optional<qint64> matchChoice = std::nullopt);
    QCoro::Task<> deny();

    // No notification after this.
    void dispose();

    // One second of the countdown; the model's timer calls it while a request is open.
    void tick();
    bool ticking() const { return m_ticker.isActive(); }

    bool isActive() const { return m_envelope.has_value(); }
    const std::optional<PushEnvelope> &envelope() const { return m_envelope; }
    const std::optional<Deployment> &deployment() const { return m_deployment; }
    const std::optional<Challenge> &challenge() const { return m_challenge; }
    SheetPhase phase() const { return m_phase; }
    const std::optional<QString> &error() const { return m_error; }
    bool resolvedElsewhere() const { return m_resolvedElsewhere; }
    bool wrongNumber() const { return m_wrongNumber; }
    // Requests waiting behind the open one.
    qsizetype queueLength() const { return m_queue.size(); }

    // Whole seconds to the expiry by the server's clock; never negative.
    qint64 secondsRemaining() const;
    // The share of the time to live that is left, 0 to 1.
    double progress() const;

    // The text the sheet shows for a failure of fetching or answering.
    static QString describe(const ApiFailure &failure);

signals:
    void changed();

private:
    enum class SendOutcome { done, retryWithMfa };

    QCoro::Task<> open(PushEnvelope envelope);
    void openDetached(PushEnvelope envelope);
    void finish();
    void startTicker();
    void notify();
    // Whether the model is gone or its open request changed since the ticket was taken.
    static bool isStale(const QPointer<ChallengeModel> &self, quint64 ticket);

    QCoro::Task<> respond(bool approved, std::optional<qint64> matchChoice);
    QCoro::Task<bool> confirmApproval(quint64 ticket);
    QCoro::Task<SendOutcome> signAndSend(quint64 ticket, bool approved, std::optional<qint64> matchChoice,
                                         bool allowRetry, bool useMfa);
    SendOutcome settle(const std::exception_ptr &failure, bool approved, bool allowRetry, bool &refresh);
    QCoro::Task<> refreshStatus(quint64 ticket);
    QString promptReason(bool approved) const;

    std::optional<Challenge> statusCopy(ChallengeStatus status) const;
    Challenge answeredCopy(ChallengeStatus status) const;

    DeploymentRegistry &m_registry;
    EnrollmentService &m_enrollment;
    ApprovalBiometricEnabled m_approvalBiometricEnabled;
    ApprovalPrompt m_approvalPrompt;

    QList<PushEnvelope> m_queue;
    QSet<QString> m_handled;
    QHash<QString, Challenge> m_prefetched;

    std::optional<PushEnvelope> m_envelope;
    std::optional<Deployment> m_deployment;
    std::optional<Challenge> m_challenge;
    SheetPhase m_phase = SheetPhase::fetching;
    std::optional<QString> m_error;
    QTimer m_ticker;
    bool m_disposed = false;
    bool m_resolvedElsewhere = false;
    bool m_wrongNumber = false;

    // Bumped whenever the open request changes; a flow that finds another value after a
    // wait belongs to a request that is gone and drops its result.
    quint64 m_generation = 0;
    // The generation whose answer is under way, so a second tap does not start another.
    std::optional<quint64> m_answering;
};

} // namespace quillmar
