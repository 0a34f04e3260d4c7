#pragma once

#include <QHashFunctions>
#include <QString>

#include <functional>

namespace quillmar {

// Names one account across all deployments.
struct AccountRef {
    QString deploymentId;
    qint64 orgId = 0;
    qint64 accountId = 0;

    // "<deploymentId>#<orgId>#<accountId>": the account's key in the accounts cache.
    QString value() const;

    friend bool operator==(const AccountRef &, const AccountRef &) = default;
};

inline size_t qHash(const AccountRef &ref, size_t seed = 0)
{
    return qHashMulti(seed, ref.deploymentId, ref.orgId, ref.accountId);
}

} // namespace quillmar

template<>
struct std::hash<quillmar::AccountRef> {
    size_t operator()(const quillmar::AccountRef &ref) const noexcept { return quillmar::qHash(ref); }
};
