/*
 * Passes text to and from Qt's application-wide clipboard and keeps no state of its own.
 */
#include "system_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace quillmar::platform {

void SystemClipboard::setText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

QString SystemClipboard::text()
{
    return QGuiApplication::clipboard()->text();
}

} // namespace quillmar::platform
