#pragma once

#include "hello_signing_keys.h"

namespace quillmar::platform {

// Windows Hello cannot exist on this machine: there are no keys and none can be made.
class UnavailableHelloSigningKeys final : public HelloSigningKeys {
public:
    QCoro::Task<HelloKeyInfo> keyInfo(QString alias) override;
    QCoro::Task<HelloKeyResult> createKeys(QString alias, HelloKeyType type) override;
    QCoro::Task<HelloSignResult> createSignature(QString alias, QString payload,
                                                 std::optional<QString> promptText) override;
    QCoro::Task<> deleteKeys(QString alias) override;
};

} // namespace quillmar::platform
