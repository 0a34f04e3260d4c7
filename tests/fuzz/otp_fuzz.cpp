// Setup keys, setup links and the stored code entries, with a code computed from each.
#include "enrollment/format_error.h"
#include "services/base32.h"
#include "services/secure_totp_store.h"
#include "services/totp_account.h"
#include "support/fake_protected_storage.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

using namespace quillmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QDateTime at(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC);
    Base32::normalize(text);
    if (Base32::isValid(text))
        Base32::decode(text);
    if (const auto account = TotpAccount::tryParseUri(text))
        account->code(at);

    test::FakeProtectedStorage storage;
    storage.write(SecureTotpStore::kKey, text);
    SecureTotpStore store(storage);
    for (const TotpAccount &account : store.load()) {
        // A damaged stored entry (a key that no longer decodes, a code length or period out
        // of range) is the codes list's unreadable card.
        try {
            account.code(at);
        } catch (const FormatError &) {
        } catch (const std::invalid_argument &) {
        }
    }
    return 0;
}
