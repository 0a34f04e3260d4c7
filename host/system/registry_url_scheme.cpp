/*
 * Writes the protocol key and the command key below it, which together let Windows start this
 * program for a link. The command is built from the running executable's own path, so each call
 * points the registration at the place the program was started from. RegistryKey closes its handle
 * at the end of its scope.
 */
#include "registry_url_scheme.h"

#include <windows.h>

#include <string>

namespace quillmar::host {
namespace {

constexpr wchar_t kKeyName[] = L"Software\\Classes\\quillmar";
constexpr wchar_t kCommandKeyName[] = L"Software\\Classes\\quillmar\\shell\\open\\command";

class RegistryKey {
public:
    RegistryKey(const RegistryKey &) = delete;
    RegistryKey &operator=(const RegistryKey &) = delete;
    ~RegistryKey()
    {
        if (m_key)
            RegCloseKey(m_key);
    }

    static RegistryKey createForUser(const wchar_t *name)
    {
        RegistryKey key;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, name, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                            &key.m_key, nullptr)
            != ERROR_SUCCESS)
            key.m_key = nullptr;
        return key;
    }

    // The source is emptied so that its destructor does not close the same handle again.
    RegistryKey(RegistryKey &&other) noexcept : m_key(other.m_key) { other.m_key = nullptr; }

    explicit operator bool() const { return m_key != nullptr; }

    // A REG_SZ value, written with its terminating null; the result is not needed.
    void setText(const wchar_t *name, const std::wstring &text) const
    {
        // The size is in bytes and counts the terminating null: a text of 3 characters takes (3 +
        // 1) * 2 = 8 bytes.
        const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
        RegSetValueExW(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()), bytes);
    }

private:
    RegistryKey() = default;

    HKEY m_key = nullptr;
};

} // namespace

void RegistryUrlScheme::registerUrlProtocol()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A path that filled the buffer was cut short: registering it would start nothing.
    if (length == 0 || length >= MAX_PATH)
        return;
    // The quotes keep a path with spaces in one piece, as in "C:\My Apps\q.exe" "%1", where
    // Windows puts the link in place of %1.
    const std::wstring command = L"\"" + std::wstring(path, length) + L"\" \"%1\"";

    {
        const auto key = RegistryKey::createForUser(kKeyName);
        if (!key)
            return;
        key.setText(nullptr, L"URL:Quillmar");
        key.setText(L"URL Protocol", L"");
    }
    if (const auto key = RegistryKey::createForUser(kCommandKeyName))
        key.setText(nullptr, command);
}

} // namespace quillmar::host
