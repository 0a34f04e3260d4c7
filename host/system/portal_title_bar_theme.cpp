/*
 * Answers the theme question from a remembered value and renews that value over D-Bus in the
 * background. appsUseLightTheme starts a read and returns m_light as it stands; the reply updates
 * m_light and calls the handler only when the value differs. m_reading keeps it to one read at a
 * time. Setting the title bar is separate from this and writes a property on the X11 window.
 */
#include "portal_title_bar_theme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QTimer>
#include <qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include <xcb/xcb.h>

namespace quillmar::host {
namespace {

constexpr int kReadTimeoutMs = 2000;

enum ColorScheme : uint { noPreference = 0, preferDark = 1, preferLight = 2 };

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const auto cookie = xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::optional<bool> colorSchemeIn(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // The portal wraps the value in one or two variants.
    QVariant value = reply.arguments().constFirst();
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    // Only 1 and 2 state a preference: 2 gives true, 1 gives false, and 0, an unknown number or a
    // value that is no number gives nullopt.
    if (!ok || (scheme != preferDark && scheme != preferLight))
        return std::nullopt;
    return scheme == preferLight;
}

} // namespace

std::optional<bool> PortalTitleBarTheme::appsUseLightTheme()
{
    // Asked again on every theme change: the answer in hand may be out of date.
    refresh();
    return m_light;
}

void PortalTitleBarTheme::refresh()
{
    if (m_reading)
        return;
    // Set before the bus is connected, so that further calls while the timer is pending do not
    // queue a second read.
    m_reading = true;
    if (m_bus) {
        read();
        return;
    }
    // With m_context as receiver the timer is dropped when this object goes first, so the captured
    // pointer cannot dangle.
    QTimer::singleShot(0, &m_context, [this] {
        m_bus = QDBusConnection::sessionBus();
        read();
    });
}

void PortalTitleBarTheme::read()
{
    if (!m_bus->isConnected()) {
        m_reading = false;
        return;
    }
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    request << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // An error or a timeout also ends in finished, so m_reading is cleared whatever the outcome.
    auto *watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(request, kReadTimeoutMs), &m_context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_context, [this, watcher] {
        watcher->deleteLater();
        m_reading = false;
        const auto light = colorSchemeIn(watcher->reply());
        // The handler makes the window ask again, which starts another read; stopping at an equal
        // answer ends that circle.
        if (light == m_light)
            return;
        // Stored before the handler runs, because the handler may call appsUseLightTheme at once
        // and must get the new value.
        m_light = light;
        if (m_changed)
            m_changed();
    });
}

void PortalTitleBarTheme::setDarkTitleBar(WindowId window, bool dark)
{
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t *connection = x11->connection();
    const xcb_atom_t variant = internAtom(connection, "_GTK_THEME_VARIANT");
    const xcb_atom_t utf8 = internAtom(connection, "UTF8_STRING");
    if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE)
        return;
    const QByteArray value = dark ? QByteArrayLiteral("dark") : QByteArrayLiteral("light");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window), variant, utf8, 8,
                        std::uint32_t(value.size()), value.constData());
    // Requests wait in xcb's buffer; without the flush the change could stay unsent.
    xcb_flush(connection);
}

} // namespace quillmar::host
