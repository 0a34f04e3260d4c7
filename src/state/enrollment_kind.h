#pragma once

#include <QString>

#include <optional>

namespace quillmar {

// Which of the two server flows an invite, and the deployment it makes, belongs to.
enum class EnrollmentKind { ad, platform };

// "platform" in any letter case gives platform; anything else, nothing included, gives ad.
EnrollmentKind parseEnrollmentKind(const std::optional<QString> &text);
// "ad" or "platform".
QString enrollmentKindWire(EnrollmentKind kind);

} // namespace quillmar
