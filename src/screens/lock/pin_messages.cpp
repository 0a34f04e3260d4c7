/*
 * Turns the end of a wait, or the number of tries left, into the sentence to show.
 */
#include "screens/lock/pin_messages.h"

#include <algorithm>

namespace quillmar {

QString waitMessage(const QDateTime &until, const QDateTime &now)
{
    // A time already past still reads as 1 s.
    const qint64 seconds = std::clamp<qint64>(now.msecsTo(until) / 1000, 1, 86'400);
    if (seconds < 60)
        return QStringLiteral("Too many tries. Try again in %1 s.").arg(seconds);
    // 61 s gives (61 + 59) / 60 = 2 min.
    return QStringLiteral("Too many tries. Try again in %1 min.").arg((seconds + 59) / 60);
}

QString wrongPinMessage(int triesLeft)
{
    if (triesLeft == 1)
        return QStringLiteral("Wrong PIN. 1 try left before a wait.");
    return QStringLiteral("Wrong PIN. %1 tries left.").arg(triesLeft);
}

} // namespace quillmar
