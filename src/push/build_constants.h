#pragma once

#include <QString>

// Identifiers fixed when the program is built; the host and the servers know them too.
namespace quillmar::build {

// The push remote identifier the host creates channels for: a GUID without braces.
inline const QString wnsRemoteId = QStringLiteral("5c1f8a2e-7d34-4b69-a0e5-93d2c6f71b48");
// The class identifier of the toast activator: a GUID without braces.
inline const QString toastActivatorId = QStringLiteral("e3a94d07-2b6f-4c18-9f5a-71c0d8e2b364");
inline const QString appUserModelId = QStringLiteral("Quillmar.Authenticator");
inline const QString toastDisplayName = QStringLiteral("Quillmar");
// The built-in demonstration server: never asked for pending requests nor sent the push
// channel, since it cannot push to this computer.
inline const QString demoServerBaseUrl = QStringLiteral("https://demo.quillmar.example");

} // namespace quillmar::build
