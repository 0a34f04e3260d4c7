#pragma once

#include "screens/lock/lock_screen.h"

namespace quillmar {

class LockGate;
class MessageLayer;
class Navigator;
class PushOverlayHost;
class ScreenContext;

// The layers the root view stacks over its navigator.
struct RootLayers {
    PushOverlayHost *overlay;
    MessageLayer *messages;
    LockGate *gate;   // the outermost, which holds the others
};

// Stacks, from the bottom: `navigator` (taken over), the push sheet over every route, the
// transient messages over both, and the lock over everything. `firstRoute` makes the
// navigator's first route, which a sign-out from the lock screen starts over from.
RootLayers stackRootLayers(ScreenContext &context, Navigator *navigator, LockScreen::FirstRoute firstRoute);

} // namespace quillmar
