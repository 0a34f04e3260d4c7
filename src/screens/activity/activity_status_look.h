#pragma once

#include "api/server_enums.h"
#include "theme/color_ref.h"

#include <QString>

namespace quillmar {

// How a request's status shows on the activity screen: its label, its dot and its chip tint.
struct ActivityStatusLook {
    QString label;
    ColorRef dot;
    ColorRef tint;

    static ActivityStatusLook of(ChallengeStatus status);
};

} // namespace quillmar
