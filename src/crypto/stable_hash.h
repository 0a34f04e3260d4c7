#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

namespace quillmar {

// 32-bit FNV-1a: the same value in every run, unlike Qt's per-process seeded qHash.
constexpr quint32 fnv1a32(QByteArrayView bytes)
{
    quint32 hash = 2166136261u;
    for (const char byte : bytes) {
        hash ^= static_cast<quint8>(byte);
        hash *= 16777619u;
    }
    return hash;
}

inline quint32 fnv1a32(const QString &text)
{
    return fnv1a32(QByteArrayView(text.toUtf8()));
}

} // namespace quillmar
