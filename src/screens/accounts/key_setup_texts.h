#pragma once

#include <QString>

#include <optional>

namespace quillmar {

class DeviceKeyException;

// The one line that says why an action needing this computer's verification cannot run.
QString verificationMissingText();

// What setting up a deployment's Windows Hello key tells the person when the key could not be
// made; nothing when they cancelled the verification themselves.
std::optional<QString> keySetupFailureText(const DeviceKeyException &failure);

} // namespace quillmar
