#pragma once

#include "window_handle.h"
#include "wns/channel_result.h"

#include <QEvent>

#include <functional>
#include <memory>
#include <string>

namespace quillmar::host {

// The window's private messages: posted, never sent, each owning the one item it carries.
// The window frees a message after handling it; a message that cannot be posted is freed at
// once and its item is lost.
inline constexpr QEvent::Type kPushMessage = QEvent::Type(0x8101);
inline constexpr QEvent::Type kChannelResultMessage = QEvent::Type(0x8102);
inline constexpr QEvent::Type kRunOnUiMessage = QEvent::Type(0x8103);

template<QEvent::Type kType, typename Item>
class PrivateMessage final : public QEvent {
public:
    explicit PrivateMessage(Item item) : QEvent(kType), item(std::move(item)) {}

    Item item;
};

using PushMessage = PrivateMessage<kPushMessage, std::string>;
using ChannelResultMessage = PrivateMessage<kChannelResultMessage, wns::ChannelResult>;
using RunOnUiMessage = PrivateMessage<kRunOnUiMessage, std::function<void()>>;

// Each is callable from any thread; false when the message could not be posted.
inline bool PostPush(WindowHandle &window, std::string payload)
{
    return window.post(std::make_unique<PushMessage>(std::move(payload)));
}

inline bool PostChannelResult(WindowHandle &window, wns::ChannelResult result)
{
    return window.post(std::make_unique<ChannelResultMessage>(std::move(result)));
}

inline bool RunOnUiThread(WindowHandle &window, std::function<void()> work)
{
    return window.post(std::make_unique<RunOnUiMessage>(std::move(work)));
}

} // namespace quillmar::host
