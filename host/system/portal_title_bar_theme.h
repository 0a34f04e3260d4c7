#pragma once

#include "title_bar_theme.h"

#include <QDBusConnection>
#include <QObject>

#include <optional>

namespace quillmar::host {

// The title-bar theme on this machine: the desktop's colour-scheme preference read from the
// desktop portal, applied as the GTK theme variant that X11 window managers draw title bars
// with. Where neither exists, nothing changes. The portal is asked in the background (it can
// be slow to answer): the first answer is "not known", and the handler hears of the real one.
class PortalTitleBarTheme final : public TitleBarTheme {
public:
    // On the session bus, which is connected once the event loop runs: connecting waits for the
    // bus, and the window's first frame does not.
    PortalTitleBarTheme() = default;
    explicit PortalTitleBarTheme(QDBusConnection bus) : m_bus(std::move(bus)) {}

    std::optional<bool> appsUseLightTheme() override;
    void setChangedHandler(std::function<void()> handler) override { m_changed = std::move(handler); }
    void setDarkTitleBar(WindowId window, bool dark) override;

private:
    void refresh();
    void read();

    std::optional<QDBusConnection> m_bus;
    QObject m_context;   // owns the read in flight
    bool m_reading = false;
    std::optional<bool> m_light;
    std::function<void()> m_changed;
};

} // namespace quillmar::host
