#pragma once

#include "security/pin_check.h"

#include <QDateTime>
#include <QString>

namespace quillmar {

// "Too many tries. Try again in …": whole seconds to `until` (the fraction dropped, held to
// 1 … 86,400), read as minutes (rounded up) from one minute on.
QString waitMessage(const QDateTime &until, const QDateTime &now);

// The text for a wrong PIN with `triesLeft` tries before a wait.
QString wrongPinMessage(int triesLeft);

} // namespace quillmar
