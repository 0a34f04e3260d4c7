#pragma once

#include "platform/protected_storage.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace quillmar::test {

// One way the protected store's two files can be found spoilt, and what the store must make of it.
struct StoreDamage {
    const char *name;
    platform::StoreCondition makes;
    std::function<void(const QString &dataPath, const QString &keyPath)> apply;
};

// Truncated, random bytes, one flipped byte, key file deleted, key file shortened, and a store
// file that cannot be opened. Tests run as root, whom a file's mode does not stop: a folder in
// place of the store file is what cannot be opened here; `restoreUnreadable` puts it back.
const std::vector<StoreDamage> &storeDamages();
void restoreUnreadable(const QString &dataPath);

// Every entry below `folder`, by relative name: a file's bytes, or "<folder>" for a folder.
// Two equal snapshots mean nothing was written, moved or made there.
std::map<QString, QByteArray> folderSnapshot(const QString &folder);

} // namespace quillmar::test
