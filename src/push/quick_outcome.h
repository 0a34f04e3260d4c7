#pragma once

#include <QString>

namespace quillmar {

struct PushEnvelope;

// The result of answering a request from a toast action.
enum class QuickOutcome { approved, denied, wrongNumber, needsApp, alreadyAnswered, expired, notOurs, failed };

// The toast that tells the outcome.
struct OutcomeToast {
    QString title;
    QString body;
};

OutcomeToast outcomeToast(QuickOutcome outcome, const PushEnvelope &envelope);

} // namespace quillmar
