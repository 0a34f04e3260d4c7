#pragma once

#include "api/clock.h"
#include "models/push_envelope.h"
#include "push/quick_outcome.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace quillmar::engine {
class BinaryMessenger;
}
namespace quillmar::platform {
class HelloSigningKeys;
class Preferences;
class ProtectedStorage;
}

namespace quillmar {

class DeploymentRegistry;

// What a responder built outside the running program makes its own services from. Each must
// outlive the responder.
struct StandalonePlatform {
    engine::BinaryMessenger &messenger;
    platform::HelloSigningKeys &hello;
    platform::ProtectedStorage &storage;
    platform::Preferences &preferences;
    const Clock &clock;
};

// Answers a request from a toast action without the approval sheet, always signing with the
// deployment's device key, and leaves to the program what needs the user.
class QuickResponder {
public:
    // The registry must outlive the responder and every answer it gives.
    explicit QuickResponder(DeploymentRegistry &registry);
    ~QuickResponder();
    QuickResponder(const QuickResponder &) = delete;
    QuickResponder &operator=(const QuickResponder &) = delete;

    QCoro::Task<QuickOutcome> respond(PushEnvelope envelope, bool approved, std::optional<qint64> number);

    // A responder with a server clock, device keys and registry of its own, loaded from storage.
    static QCoro::Task<std::unique_ptr<QuickResponder>> standalone(StandalonePlatform platform);

private:
    struct Services;

    explicit QuickResponder(std::unique_ptr<Services> services);
    QCoro::Task<QuickOutcome> fetchAndAnswer(PushEnvelope envelope, bool approved, std::optional<qint64> number);

    std::unique_ptr<Services> m_services;   // only for a standalone responder
    DeploymentRegistry &m_registry;
};

} // namespace quillmar
