/*
 * Holds the linked accounts of the enrolled deployments, refreshes them from the servers and sends
 * edits and removals. Two layers stay apart: m_cache has the last known server values,
 * m_pendingEdits the values waiting, on their way or failed, and accounts() lays the second over
 * the first in the user's order. Server calls are coroutines over shared members, so code that
 * goes on after a wait checks that the model still exists and looks its entries up again. A
 * revoked device leads from refresh or drain to handleSignedOut. Changes are announced through
 * notify() and saved by writeCache().
 */
#include "models/accounts_model.h"

#include "enrollment/enrollment_service.h"
#include "state/deployment_registry.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <type_traits>

namespace quillmar {
namespace {

const QString updatePath = QStringLiteral("/api/v1/device/accounts/update");
const QString removePath = QStringLiteral("/api/v1/device/accounts/remove");
const QString notEnrolledText = QStringLiteral("This organization is no longer enrolled.");
// For an edit that failed without the server refusing it (a device-key failure, say).
const QString editFailedText = QStringLiteral("This change could not be sent.");

// withEdits walks this list, so a field missing from it would still be sent but its pending value
// would not show in accounts().
constexpr AccountField allFields[] = {AccountField::pushEnabled, AccountField::requireBiometric,
                                      AccountField::displayName};

// An account's own organisation, else the first of the deployment it came from.
qint64 orgIdOf(const RemoteAccount &account, const Deployment &deployment)
{
    if (account.orgId)
        return *account.orgId;
    return deployment.orgIds.isEmpty() ? 0 : deployment.orgIds.constFirst();
}

// An account without an organisation matches on its id alone, because value_or then compares
// ref.orgId with itself. With an orgId of 5 it does not match a ref for 8, even when the ids are
// equal.
bool isAccount(const RemoteAccount &account, const AccountRef &ref)
{
    return account.id == ref.accountId && account.orgId.value_or(ref.orgId) == ref.orgId;
}

Json fieldJson(const AccountFieldValue &value)
{
    return std::visit([](const auto &v) -> Json {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, bool>)
            return v;
        else
            return json::toStd(v);
    }, value);
}

// std::get throws std::bad_variant_access when the value's type does not fit the field; setField
// rejects such pairs before they are stored.
RemoteAccount withField(RemoteAccount account, AccountField field, const AccountFieldValue &value)
{
    switch (field) {
    case AccountField::pushEnabled:
        account.pushEnabled = std::get<bool>(value);
        break;
    case AccountField::requireBiometric:
        account.requireBiometric = std::get<bool>(value);
        break;
    case AccountField::displayName:
        account.displayName = std::get<QString>(value);
        break;
    }
    return account;
}

} // namespace

AccountsModel::AccountsModel(DeploymentRegistry &registry, EnrollmentService &enrollment,
                             platform::ProtectedStorage &storage, QObject *parent)
    : QObject(parent), m_registry(registry), m_enrollment(enrollment), m_store(storage, storageKey)
{
}

// The cached accounts are announced before any server is asked, so listeners can show them while
// the refresh is still waiting.
QCoro::Task<> AccountsModel::load(bool refreshAfter)
{
    AccountsCacheRecord record = AccountsCacheRecord::fromJson(m_store.readMap());
    m_cache = std::move(record.deployments);
    m_order = std::move(record.order);
    m_loaded = true;
    notify();
    if (refreshAfter) {
        auto refreshing = refresh();
        co_await std::move(refreshing);
    }
}

QCoro::Task<> AccountsModel::refresh()
{
    // A call made during a refresh returns at once; it does not wait for the running one.
    if (m_refreshing)
        co_return;
    m_refreshing = true;
    m_lastError.reset();
    notify();

    // The model can be destroyed while a call is awaited. This pointer lives in the coroutine
    // frame and turns null then, so it is tested before a member is touched again.
    const QPointer<AccountsModel> self(this);
    std::optional<QString> firstFailure;
    std::exception_ptr escaped;
    // A sign-out met on the way removes deployments: walk a copy.
    const QList<Deployment> deployments = m_registry.all();
    for (const Deployment &listed : deployments) {
        if (listed.status != DeploymentStatus::active)
            continue;
        QList<RemoteAccount> fresh;
        bool answered = false;
        bool broken = false;
        for (const qint64 orgId : listed.orgIds) {
            // The copy in listed may be out of date after an earlier wait, so the registry is
            // asked again before each organisation.
            const auto deployment = m_registry.byId(listed.id);
            if (!deployment || deployment->status != DeploymentStatus::active)
                break;
            if (!deployment->servesOrg(orgId))
                continue;

            std::optional<DeviceAccounts> answer;
            std::exception_ptr failure;
            try {
                auto listing = m_enrollment.listAccounts(*deployment, orgId);
                answer = co_await std::move(listing);
            } catch (...) {
                // co_await is not permitted inside a catch block, so the exception is kept and
                // sorted out below; the revoked flag exists for the same reason.
                failure = std::current_exception();
            }
            if (!self)
                co_return;
            if (answer) {
                fresh.append(answer->accounts);
                answered = true;
                continue;
            }

            bool revoked = false;
            try {
                std::rethrow_exception(failure);
            } catch (const DeviceRevokedFailure &) {
                revoked = true;
            } catch (const ApiFailure &apiFailure) {
                if (!firstFailure)
                    firstFailure = describe(apiFailure, *deployment);
                // Cached accounts stand in for the organisation that failed. If 5 answers and 8
                // cannot be reached, fresh ends up with the new accounts of 5 and the cached ones
                // of 8. Without this, replacing the entry below would lose those of 8.
                if (const auto *cached = cachedAccounts(deployment->id)) {
                    for (const RemoteAccount &account : *cached) {
                        if (orgIdOf(account, *deployment) == orgId)
                            fresh.append(account);
                    }
                }
            } catch (...) {
                // A deployment removed during the call takes its errors with it. Any other
                // failure keeps this deployment's cache and still lets the others refresh; the
                // person learns of it where a server's failure would show.
                if (m_registry.byId(listed.id) && !escaped) {
                    escaped = failure;
                    if (!firstFailure)
                        firstFailure = QStringLiteral("Couldn't refresh the accounts of ") + deployment->serverHost()
                            + QStringLiteral(" on this computer. Try again in a moment.");
                }
                broken = true;
                break;
            }
            if (revoked) {
                auto signingOut = handleSignedOut(deployment->id, orgId);
                co_await std::move(signingOut);
                if (!self)
                    co_return;
            }
        }
        // An empty answer still counts as an answer and clears the cached accounts. When no
        // organisation answered and nothing cached was carried over, the entry is left as it is.
        if (!broken && m_registry.byId(listed.id) && (answered || !fresh.isEmpty()))
            putCached(listed.id, std::move(fresh));
    }

    finishRefresh(std::move(firstFailure));
    // Rethrown only after finishRefresh, so the refreshing flag is down and the other deployments'
    // results are saved before the caller sees the exception. The first such exception is the one
    // kept.
    if (escaped)
        std::rethrow_exception(escaped);
}

void AccountsModel::finishRefresh(std::optional<QString> firstFailure)
{
    // Cleared before notify(), so a listener that reads the state in its handler finds the refresh
    // finished and the error in place.
    m_refreshing = false;
    m_lastError = std::move(firstFailure);
    notify();
    writeCache();
}

// Builds the list in two passes: collect the accounts in cache order, then place them by m_order.
// With A, B and C collected and m_order holding B and A, the result is B, A, C. Accounts whose
// deployment the registry does not know are left out but stay in m_cache.
QList<LinkedAccount> AccountsModel::accounts() const
{
    QList<LinkedAccount> collected;
    QHash<QString, qsizetype> position;
    for (const CachedDeployment &entry : m_cache) {
        const auto deployment = m_registry.byId(entry.deploymentId);
        if (!deployment)
            continue;
        for (const RemoteAccount &account : entry.accounts) {
            const AccountRef ref{deployment->id, orgIdOf(account, *deployment), account.id};
            LinkedAccount linked{ref, withEdits(account, ref), *deployment};
            const QString key = ref.value();
            // A repeated key keeps its first position and takes the later account's data.
            if (const auto at = position.constFind(key); at != position.cend()) {
                collected[*at] = std::move(linked);
            } else {
                position.insert(key, collected.size());
                collected.append(std::move(linked));
            }
        }
    }

    QList<LinkedAccount> ordered;
    ordered.reserve(collected.size());
    QSet<qsizetype> placed;
    for (const QString &key : m_order) {
        const auto at = position.constFind(key);
        // Skips keys that no longer have an account and keys listed twice.
        if (at == position.cend() || placed.contains(*at))
            continue;
        placed.insert(*at);
        ordered.append(collected.at(*at));
    }
    for (qsizetype i = 0; i < collected.size(); ++i) {
        if (!placed.contains(i))
            ordered.append(collected.at(i));
    }
    return ordered;
}

// Failed edits are laid over too, so the value the user chose stays visible beside its error until
// clearError or a newer edit.
RemoteAccount AccountsModel::withEdits(RemoteAccount account, const AccountRef &ref) const
{
    for (const AccountField field : allFields) {
        if (const auto edit = m_pendingEdits.find(EditKey{ref, field}); edit != m_pendingEdits.end())
            account = withField(std::move(account), field, edit->second.value);
    }
    return account;
}

void AccountsModel::reorder(qsizetype from, qsizetype to)
{
    QList<QString> keys;
    for (const LinkedAccount &linked : accounts())
        keys.append(linked.ref.value());
    // With no accounts any from ends here, which also keeps the upper bound of the clamp below
    // from becoming -1.
    if (from < 0 || from >= keys.size())
        return;
    // The target is the final index: moving 0 to 7 in A, B, C clamps to 2 and gives B, C, A. The
    // full displayed order then replaces m_order, so keys without an account drop out.
    keys.move(from, std::clamp<qsizetype>(to, 0, keys.size() - 1));
    m_order = std::move(keys);
    notify();
    writeCache();
}

QCoro::Task<> AccountsModel::setField(AccountRef ref, AccountField field, AccountFieldValue value)
{
    // Both sides must agree: a string for pushEnabled gives true against false and throws. The
    // exception reaches the caller when it awaits the task.
    if (std::holds_alternative<QString>(value) != (field == AccountField::displayName))
        throw std::invalid_argument("the value does not suit the account field");

    const EditKey key{ref, field};
    const auto earlier = m_pendingEdits.find(key);
    const bool sending = earlier != m_pendingEdits.end() && earlier->second.inFlight;
    // Carrying the in-flight flag over keeps one drain per key. Resetting it would let a second
    // post for the same field overlap the first. The error of an earlier attempt is cleared here.
    m_pendingEdits.insert_or_assign(key, PendingMutation{std::move(value), sending, std::nullopt});
    notify();
    if (sending)
        co_return;   // the running drain sends it next
    auto draining = drain(key);
    co_await std::move(draining);
}

// Sends the newest value of one field and repeats until the value sent is also the value wanted.
// It ends early on a failure, which stays on the edit as text.
QCoro::Task<> AccountsModel::drain(EditKey key)
{
    const QPointer<AccountsModel> self(this);
    while (true) {
        const auto edit = m_pendingEdits.find(key);
        if (edit == m_pendingEdits.end())
            co_return;
        const auto deployment = m_registry.byId(key.ref.deploymentId);
        // Nothing is sent without a device key; the edit stays, with its error, and is no longer
        // in flight.
        if (!deployment || !deployment->apiKeyId) {
            edit->second = edit->second.copyWith(false, notEnrolledText);
            notify();
            co_return;
        }
        edit->second = edit->second.copyWith(true, std::nullopt);
        notify();

        // Copied because setField may replace the entry's value during the post, and the
        // comparison below needs what was really sent.
        const AccountFieldValue sent = edit->second.value;
        Json body = Json::object();
        body["id"] = key.ref.accountId;
        body[json::toStd(accountFieldName(key.field))] = fieldJson(sent);
        std::exception_ptr failure;
        try {
            const auto api = m_registry.apiFor(*deployment);
            auto posting = api->signedPost(updatePath, deployment->id, *deployment->apiKeyId, m_registry.deviceKeys(),
                                           key.ref.orgId, std::move(body));
            co_await std::move(posting);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;

        if (failure) {
            bool revoked = false;
            bool serverFailure = true;
            std::optional<QString> text;
            try {
                std::rethrow_exception(failure);
            } catch (const DeviceRevokedFailure &) {
                revoked = true;
            } catch (const ApiFailure &apiFailure) {
                text = describe(apiFailure, *deployment);
            } catch (...) {
                serverFailure = false;
            }
            if (revoked) {
                // Erased first, because handleSignedOut returns without dropping edits when the
                // deployment is already gone.
                m_pendingEdits.erase(key);
                auto signingOut = handleSignedOut(deployment->id, key.ref.orgId);
                co_await std::move(signingOut);
                co_return;
            }
            // Whatever failed, the edit stops being in flight and shows why, so the next
            // edit of the field is sent.
            if (const auto failed = m_pendingEdits.find(key); failed != m_pendingEdits.end()) {
                failed->second = failed->second.copyWith(false, text.value_or(editFailedText));
                notify();
            }
            // A failure that is not an ApiFailure also goes to whoever awaits setField, after the
            // edit has been updated.
            if (!serverFailure)
                std::rethrow_exception(failure);
            co_return;
        }

        // The accepted value enters the cache before the edit is erased, otherwise accounts()
        // would fall back to the old value.
        confirm(key.ref, key.field, sent);
        const auto current = m_pendingEdits.find(key);
        // If true was sent and the user has since chosen false, the loop sends false. If the user
        // went to false and back to true, the values match and no second post is made.
        if (current != m_pendingEdits.end() && current->second.value != sent) {
            current->second = current->second.copyWith(false, std::nullopt);
            writeCache();
            continue;   // a newer value was set while this one was on its way
        }
        if (current != m_pendingEdits.end())
            m_pendingEdits.erase(current);
        notify();
        writeCache();
        co_return;
    }
}

void AccountsModel::confirm(const AccountRef &ref, AccountField field, const AccountFieldValue &value)
{
    auto *cached = cachedAccounts(ref.deploymentId);
    if (!cached)
        return;
    for (RemoteAccount &account : *cached) {
        if (isAccount(account, ref))
            account = withField(std::move(account), field, value);
    }
}

std::optional<PendingMutation> AccountsModel::pendingFor(const AccountRef &ref, AccountField field) const
{
    const auto edit = m_pendingEdits.find(EditKey{ref, field});
    return edit == m_pendingEdits.end() ? std::nullopt : std::optional(edit->second);
}

void AccountsModel::clearError(const AccountRef &ref, AccountField field)
{
    const auto edit = m_pendingEdits.find(EditKey{ref, field});
    if (edit == m_pendingEdits.end() || !edit->second.error)
        return;
    m_pendingEdits.erase(edit);
    notify();
}

std::optional<LinkedAccount> AccountsModel::byRef(const AccountRef &ref) const
{
    for (const LinkedAccount &linked : accounts()) {
        if (linked.ref == ref)
            return linked;
    }
    return std::nullopt;
}

bool AccountsModel::isLastOnDeployment(const AccountRef &ref) const
{
    const auto entry = std::find_if(m_cache.cbegin(), m_cache.cend(), [&](const CachedDeployment &cached) {
        return cached.deploymentId == ref.deploymentId;
    });
    // A deployment with no cache entry also counts as being on its last account.
    return entry == m_cache.cend() || entry->accounts.size() < 2;
}

// Nothing changes locally until the server has accepted the removal. A failed post leaves through
// co_await with the account and its edits untouched.
QCoro::Task<> AccountsModel::remove(AccountRef ref)
{
    const auto deployment = m_registry.byId(ref.deploymentId);
    if (!deployment || !deployment->apiKeyId)
        throw NotEnrolledFailure(QStringLiteral("no key for this deployment"));

    const QPointer<AccountsModel> self(this);
    {
        const auto api = m_registry.apiFor(*deployment);
        auto posting = api->signedPost(removePath, deployment->id, *deployment->apiKeyId, m_registry.deviceKeys(),
                                       ref.orgId, Json{{"id", ref.accountId}});
        co_await std::move(posting);
    }
    if (!self)
        co_return;

    if (auto *cached = cachedAccounts(ref.deploymentId))
        cached->removeIf([&](const RemoteAccount &account) { return isAccount(account, ref); });
    dropEdits(ref.deploymentId, ref.orgId, ref.accountId);
    notify();
    writeCache();
}

QCoro::Task<> AccountsModel::handleSignedOut(QString deploymentId, qint64 orgId)
{
    const auto before = m_registry.byId(deploymentId);
    if (!before)
        co_return;
    // The label is taken before forgetOrg, while the registry still has the organisation. Both
    // paths below notify, so the notice is announced with the removal.
    m_signedOutNotices.append(before->orgLabel(orgId));

    const QPointer<AccountsModel> self(this);
    auto forgetting = m_registry.forgetOrg(deploymentId, orgId);
    const bool removedAll = co_await std::move(forgetting);
    if (!self)
        co_return;
    if (removedAll) {
        forgetDeployment(deploymentId);
        co_return;
    }
    if (auto *cached = cachedAccounts(deploymentId)) {
        // Accounts without an organisation of their own belonged to the first one as it was.
        cached->removeIf([&](const RemoteAccount &account) { return orgIdOf(account, *before) == orgId; });
    }
    dropEdits(deploymentId, orgId);
    notify();
    writeCache();
}

void AccountsModel::forgetDeployment(const QString &deploymentId)
{
    m_cache.removeIf([&](const CachedDeployment &entry) { return entry.deploymentId == deploymentId; });
    // The '#' ends the id, so forgetting "a1" leaves keys that start with "a12#" alone.
    const QString prefix = deploymentId + QLatin1Char('#');
    m_order.removeIf([&](const QString &key) { return key.startsWith(prefix); });
    dropEdits(deploymentId);
    notify();
    writeCache();
}

// An absent orgId or accountId widens the match to all of them. An edit may be dropped while its
// post is running; drain then finds no entry and finishes.
void AccountsModel::dropEdits(const QString &deploymentId, std::optional<qint64> orgId,
                              std::optional<qint64> accountId)
{
    std::erase_if(m_pendingEdits, [&](const auto &edit) {
        const AccountRef &ref = edit.first.ref;
        return ref.deploymentId == deploymentId && (!orgId || ref.orgId == *orgId)
            && (!accountId || ref.accountId == *accountId);
    });
}

void AccountsModel::clearSignedOutNotices()
{
    if (m_signedOutNotices.isEmpty())
        return;
    m_signedOutNotices.clear();
    notify();
}

// Takes the first non-blank address in displayed order, so a reorder can change the answer.
std::optional<QString> AccountsModel::ownerEmail() const
{
    for (const LinkedAccount &linked : accounts()) {
        const QString email = linked.account.email.trimmed();
        if (!email.isEmpty())
            return email.toLower();
    }
    return std::nullopt;
}

void AccountsModel::dispose()
{
    // Only silences changed(); coroutines still running go on to update and save the cache.
    m_disposed = true;
}

// Gives nothing for a failure kind not tested here. refresh can then take its text from a later
// failure, and drain falls back to its general text.
std::optional<QString> AccountsModel::describe(const ApiFailure &failure, const Deployment &deployment)
{
    const QString host = deployment.serverHost();
    if (const auto *network = dynamic_cast<const NetworkFailure *>(&failure)) {
        if (network->tls())
            return QStringLiteral("Could not verify ") + host + QStringLiteral("'s certificate.");
        return QStringLiteral("Can't reach ") + host + QStringLiteral(". If it's an internal server, check your VPN.");
    }
    if (dynamic_cast<const WrongNumberFailure *>(&failure) || dynamic_cast<const ServerFailure *>(&failure)
        || dynamic_cast<const InviteFailure *>(&failure)) {
        return failure.message();
    }
    if (const auto *differentPerson = dynamic_cast<const DifferentPersonFailure *>(&failure))
        return differentPerson->userMessage();
    if (dynamic_cast<const MaxDevicesFailure *>(&failure))
        return QStringLiteral("This account already has the maximum number of phones.");
    if (dynamic_cast<const DeviceRevokedFailure *>(&failure))
        return QStringLiteral("This computer was signed out of this organization.");
    if (dynamic_cast<const NotEnrolledFailure *>(&failure))
        return QStringLiteral("This device is no longer enrolled.");
    if (dynamic_cast<const ChallengeExpiredFailure *>(&failure))
        return QStringLiteral("That request expired.");
    if (dynamic_cast<const AlreadyResolvedFailure *>(&failure))
        return QStringLiteral("Already answered.");
    if (dynamic_cast<const ConflictFailure *>(&failure))
        return QStringLiteral("Already claimed by another device.");
    if (dynamic_cast<const UnauthorizedFailure *>(&failure))
        return QStringLiteral("The server rejected this change.");
    return std::nullopt;
}

// The pointer leads into m_cache, so it must not be kept across a wait or an append.
QList<RemoteAccount> *AccountsModel::cachedAccounts(const QString &deploymentId)
{
    for (CachedDeployment &entry : m_cache) {
        if (entry.deploymentId == deploymentId)
            return &entry.accounts;
    }
    return nullptr;
}

void AccountsModel::putCached(const QString &deploymentId, QList<RemoteAccount> accounts)
{
    if (auto *cached = cachedAccounts(deploymentId))
        *cached = std::move(accounts);
    else
        m_cache.append(CachedDeployment{deploymentId, std::move(accounts)});
}

void AccountsModel::notify()
{
    if (!m_disposed)
        emit changed();
}

void AccountsModel::writeCache()
{
    // Saves m_cache without the pending edits, so an unsent value does not survive a restart. The
    // order is the displayed one, which gives accounts not yet in m_order a fixed place.
    AccountsCacheRecord record{m_cache, {}};
    for (const LinkedAccount &linked : accounts())
        record.order.append(linked.ref.value());
    m_store.write(record.toJson());
}

} // namespace quillmar
