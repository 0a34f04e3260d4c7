#pragma once

#include <QByteArray>
#include <QString>

#include <string>
#include <utility>

namespace quillmar::platform {

// Overwrites a secret's bytes before its buffer is let go (PIN text, setup keys, decrypted
// storage, private key material), so that freed memory does not keep it. A buffer that is
// still shared with another holder is only let go: the last holder wipes it.
void wipe(QByteArray &bytes);
void wipe(QString &text);
void wipe(std::string &text);

// Holds a secret for as long as it lives and wipes it at the end.
template<typename T>
class Wiped {
public:
    explicit Wiped(T value) : m_value(std::move(value)) {}
    ~Wiped() { wipe(m_value); }
    Wiped(const Wiped &) = delete;
    Wiped &operator=(const Wiped &) = delete;

    T &operator*() { return m_value; }
    const T &operator*() const { return m_value; }
    T *operator->() { return &m_value; }
    const T *operator->() const { return &m_value; }

private:
    T m_value;
};

// Wipes a variable of the enclosing scope when the scope ends, however it ends.
template<typename T>
class WipeAtScopeEnd {
public:
    explicit WipeAtScopeEnd(T &value) : m_value(value) {}
    ~WipeAtScopeEnd() { wipe(m_value); }
    WipeAtScopeEnd(const WipeAtScopeEnd &) = delete;
    WipeAtScopeEnd &operator=(const WipeAtScopeEnd &) = delete;

private:
    T &m_value;
};

} // namespace quillmar::platform
