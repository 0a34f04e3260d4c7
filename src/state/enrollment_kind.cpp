/*
 * Converts between an enrolment kind and its wire text; what enrollmentKindWire writes,
 * parseEnrollmentKind reads back as the same kind.
 */
#include "state/enrollment_kind.h"

namespace quillmar {

EnrollmentKind parseEnrollmentKind(const std::optional<QString> &text)
{
    if (text && text->compare(QLatin1String("platform"), Qt::CaseInsensitive) == 0)
        return EnrollmentKind::platform;
    return EnrollmentKind::ad;
}

QString enrollmentKindWire(EnrollmentKind kind)
{
    return kind == EnrollmentKind::platform ? QStringLiteral("platform") : QStringLiteral("ad");
}

} // namespace quillmar
