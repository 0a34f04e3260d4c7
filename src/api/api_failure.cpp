/*
 * Builds the failures' texts: the technical form, made from the virtual class name and the stored
 * message, and the wording for a computer set up for another person. The constructors only store
 * what they are given; what() makes its text later and keeps it.
 */
#include "api/api_failure.h"

namespace quillmar {

ApiFailure::ApiFailure(QString message) : m_message(std::move(message)) {}

QString ApiFailure::toString() const
{
    return className() + QStringLiteral(": ") + m_message;
}

// The text holds at least ": ", so an empty m_what can only mean that it was not made yet. The
// returned pointer refers to this object's own string and must not outlive it.
const char *ApiFailure::what() const noexcept
{
    // The class name is virtual, so the text is made on first use rather than in the constructor.
    if (m_what.empty())
        m_what = toString().toStdString();
    return m_what.c_str();
}

NetworkFailure::NetworkFailure(QString message, bool tls) : ApiFailure(std::move(message)), m_tls(tls) {}

InviteFailure::InviteFailure(QString message, InviteReason reason) : ApiFailure(std::move(message)), m_reason(reason)
{
}

ServerFailure::ServerFailure(QString message, std::optional<int> status)
    : ApiFailure(std::move(message)), m_status(status)
{
}

NotEnrolledFailure::NotEnrolledFailure(QString message) : ApiFailure(std::move(message)) {}

DeviceRevokedFailure::DeviceRevokedFailure(QString message) : ApiFailure(std::move(message)) {}

MaxDevicesFailure::MaxDevicesFailure(QString message) : ApiFailure(std::move(message)) {}

DifferentPersonFailure::DifferentPersonFailure(QString message, std::optional<QString> ownerEmail)
    : ApiFailure(std::move(message)), m_ownerEmail(std::move(ownerEmail))
{
}

// Does not use message(); the wording depends on whether the owner's address is known.
QString DifferentPersonFailure::userMessage() const
{
    const QString noun = QStringLiteral("computer");
    if (!m_ownerEmail) {
        return QStringLiteral("This %1 is set up for another person. A %1 can hold one person's accounts. "
                              "Remove the accounts on it first to add someone else.")
            .arg(noun);
    }
    // Joined with + instead of arg(), so a percent sequence in the address is kept as it stands.
    return QStringLiteral("This ") + noun + QStringLiteral(" is set up for ") + *m_ownerEmail + QStringLiteral(". A ")
        + noun + QStringLiteral(" can hold one person's accounts, in any number of tenants. Remove ") + *m_ownerEmail
        + QStringLiteral("'s accounts first to add someone else.");
}

WrongNumberFailure::WrongNumberFailure(QString message) : ApiFailure(std::move(message)) {}

} // namespace quillmar
