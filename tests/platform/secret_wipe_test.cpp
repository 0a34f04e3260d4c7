/*
 * Checks that wiping a string or byte array zeroes and empties the caller's own value, while Qt
 * values sharing the same data keep theirs.
 */
#include "platform/secret_wipe.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quillmar::platform;

namespace {

TEST(SecretWipe, OverwritesTheBytesBeforeLettingGo)
{
    std::string pin(40, '7');   // beyond the small-string buffer: its bytes stay readable after
    const char *bytes = pin.data();
    wipe(pin);
    EXPECT_TRUE(pin.empty());
    EXPECT_TRUE(std::all_of(bytes, bytes + 40, [](char c) { return c == 0; }));

    QByteArray key("0123456789abcdef");
    wipe(key);
    EXPECT_TRUE(key.isEmpty());
}

TEST(SecretWipe, AnotherHoldersCopyIsLeftWhole)
{
    QByteArray secret("setup key bytes");
    QByteArray other = secret;   // shared, not copied
    wipe(secret);
    EXPECT_TRUE(secret.isEmpty());
    EXPECT_EQ(other, QByteArray("setup key bytes"));

    // The inner scope destroys both held and copy before text is compared, so damage to the shared
    // digits would show.
    QString text = QStringLiteral("482913");
    {
        const QString copy = text;
        const Wiped held(copy);
    }
    EXPECT_EQ(text, QStringLiteral("482913"));
}

} // namespace
