#pragma once

#include "url_scheme_registrar.h"

#include <QString>

namespace quillmar::host {

// Registers "quillmar" links for the current user as a desktop entry for the
// "x-scheme-handler/quillmar" type in the user's applications folder, written anew at every
// start so that it follows the program when it moves.
class DesktopEntryUrlScheme final : public UrlSchemeRegistrar {
public:
    explicit DesktopEntryUrlScheme(QString programPath);

    void registerUrlProtocol() override;

    // Where the entry is written, below the user's data folder.
    static QString entryPath();
    // The entry's Exec line: the program as one quoted argument, then the link.
    static QString execLine(const QString &programPath);

private:
    QString m_programPath;
};

} // namespace quillmar::host
