#pragma once

#include "theme/app_icon.h"
#include "theme/color_ref.h"

#include <QString>

namespace quillmar {

class ChallengeModel;

// What the outcome view shows for the open request once it is done, or when it failed.
struct PushOutcome {
    AppIcon icon;
    ColorRef colour;
    QString title;
    QString message;
    QString button;

    // For the `done` phase: the first row of the outcome table that matches the model.
    static PushOutcome ofDone(const ChallengeModel &model);
    // For the `error` phase: the model's error, or a general text.
    static PushOutcome ofError(const ChallengeModel &model);
};

} // namespace quillmar
