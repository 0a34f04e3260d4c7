/*
 * Reads the enrolment details from JSON and picks the label that goes with the role.
 */
#include "api/enrollment_details.h"

namespace quillmar {

QString EnrollmentDetails::roleLabel() const
{
    // Only the exact text "job_title" gives "Job title"; an absent roleSource compares unequal and
    // gives "Role".
    return roleSource == QLatin1String("job_title") ? QStringLiteral("Job title") : QStringLiteral("Role");
}

EnrollmentDetails EnrollmentDetails::fromJson(const Json &object)
{
    json::text(object, "kind");   // typed although not kept
    return {
        .reason = inviteReasonFromWire(json::text(object, "reason")),
        .email = json::text(object, "email"),
        .orgName = json::text(object, "orgName"),
        .orgHost = json::text(object, "orgHost"),
        .role = json::text(object, "role"),
        .roleSource = json::text(object, "roleSource"),
        .baseUrl = json::text(object, "baseUrl"),
        .tenantId = json::lenientInt(object, "tenantId"),
    };
}

} // namespace quillmar
