/*
 * Builds the layers from the inside out, because each constructor takes the widget its layer goes
 * over: the sheet takes the navigator, the messages take the sheet, and the gate takes the
 * messages.
 */
#include "app/root_layers.h"

#include "screens/approval/push_overlay_host.h"
#include "screens/lock/lock_gate.h"
#include "widgets/message_layer.h"

namespace quillmar {

RootLayers stackRootLayers(ScreenContext &context, Navigator *navigator, LockScreen::FirstRoute firstRoute)
{
    auto *overlay = new PushOverlayHost(context, navigator);
    auto *messages = new MessageLayer(overlay);
    auto *gate = new LockGate(context, messages, navigator, std::move(firstRoute));
    return RootLayers{overlay, messages, gate};
}

} // namespace quillmar
