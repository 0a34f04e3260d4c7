#pragma once

#include "api/api_failure.h"
#include "models/account_field.h"
#include "models/accounts_cache_record.h"
#include "models/pending_mutation.h"
#include "state/account_ref.h"
#include "state/deployment.h"
#include "state/linked_account.h"
#include "state/secure_json_store.h"

#include "platform/protected_storage.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <map>
#include <optional>
#include <tuple>

namespace quillmar {

class DeploymentRegistry;
class EnrollmentService;

// The person's accounts on every enrolled server. The accounts are cached between runs so
// the list shows at once after a start; edits of an account's fields show at once and are
// sent in the background, one send per account and field at a time.
class AccountsModel : public QObject {
    Q_OBJECT

public:
    static inline const QString storageKey = QStringLiteral("accounts_cache_v1");

    // All three must outlive the model and every task it hands out.
    AccountsModel(DeploymentRegistry &registry, EnrollmentService &enrollment, platform::ProtectedStorage &storage,
                  QObject *parent = nullptr);

    // Reads the cache, then refreshes from the servers when asked.
    QCoro::Task<> load(bool refreshAfter);
    // Lists the accounts of every active deployment, organisation by organisation. Does
    // nothing while a refresh runs. Errors other than server failures end the refresh and
    // reach the caller.
    QCoro::Task<> refresh();

    // In display order, with the pending edits applied.
    QList<LinkedAccount> accounts() const;
    // Moves the account at from to to (clamped); nothing for a from outside the list.
    void reorder(qsizetype from, qsizetype to);

    // The value must suit the field (a boolean, or a text for displayName); throws
    // std::invalid_argument otherwise. Completes when the sends it started are done; errors
    // other than server failures are kept on the edit and also reach the caller.
    QCoro::Task<> setField(AccountRef ref, AccountField field, AccountFieldValue value);
    std::optional<PendingMutation> pendingFor(const AccountRef &ref, AccountField field) const;
    // Drops a failed edit, so the account shows the server's value again.
    void clearError(const AccountRef &ref, AccountField field);

    std::optional<LinkedAccount> byRef(const AccountRef &ref) const;
    bool isLastOnDeployment(const AccountRef &ref) const;
    // Removes the account on its server; raises the server's failure and then changes nothing.
    QCoro::Task<> remove(AccountRef ref);

    // A server signed this computer out of one organisation.
    QCoro::Task<> handleSignedOut(QString deploymentId, qint64 orgId);
    void forgetDeployment(const QString &deploymentId);

    // Labels of the deployments an organisation of which signed this computer out.
    QList<QString> signedOutNotices() const { return m_signedOutNotices; }
    void clearSignedOutNotices();

    // The first non-blank e-mail in display order, trimmed and in lower case.
    std::optional<QString> ownerEmail() const;

    bool loaded() const { return m_loaded; }
    bool refreshing() const { return m_refreshing; }
    const std::optional<QString> &lastError() const { return m_lastError; }

    // No notification after this.
    void dispose();

    // The text shown for a failed refresh or edit on the deployment's server.
    static std::optional<QString> describe(const ApiFailure &failure, const Deployment &deployment);

signals:
    void changed();

private:
    struct EditKey {
        AccountRef ref;
        AccountField field;

        friend bool operator<(const EditKey &a, const EditKey &b)
        {
            return std::tie(a.ref.deploymentId, a.ref.orgId, a.ref.accountId, a.field)
                < std::tie(b.ref.deploymentId, b.ref.orgId, b.ref.accountId, b.field);
        }
    };

    QCoro::Task<> drain(EditKey key);
    void confirm(const AccountRef &ref, AccountField field, const AccountFieldValue &value);
    void dropEdits(const QString &deploymentId, std::optional<qint64> orgId = std::nullopt,
                   std::optional<qint64> accountId = std::nullopt);
    void finishRefresh(std::optional<QString> firstFailure);

    QList<RemoteAccount> *cachedAccounts(const QString &deploymentId);
    void putCached(const QString &deploymentId, QList<RemoteAccount> accounts);
    RemoteAccount withEdits(RemoteAccount account, const AccountRef &ref) const;

    void notify();
    void writeCache();

    DeploymentRegistry &m_registry;
    EnrollmentService &m_enrollment;
    SecureJsonStore m_store;
    QList<CachedDeployment> m_cache;
    std::map<EditKey, PendingMutation> m_pendingEdits;   // in memory only
    QList<QString> m_order;
    bool m_loaded = false;
    bool m_refreshing = false;
    std::optional<QString> m_lastError;
    bool m_disposed = false;
    QList<QString> m_signedOutNotices;
};

} // namespace quillmar
