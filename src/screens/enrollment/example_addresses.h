#pragma once

#include <QString>

namespace quillmar {

// The examples the enrollment screens show where a person types an address.
inline const QString kExampleOrgAddress = QStringLiteral("login.example.com");
inline const QString kExampleEmail = QStringLiteral("name@example.com");

} // namespace quillmar
