/*
 * Lets any widget reach the shared services without having them passed down. The context is a
 * direct QObject child of its host, and a lookup climbs the parent widgets until one has such a
 * child. The services and the state are held by reference, so both must outlive the context.
 */
#include "app/screen_context.h"

#include "app/app_services.h"
#include "platform/qr_scanner.h"

#include <QWidget>

namespace quillmar {

ScreenContext::ScreenContext(AppServices &services, AppState &state, ScreenPlatform platform, QWidget &host)
    : QObject(&host), m_services(services), m_state(state), m_platform(std::move(platform))
{
    setObjectName(QStringLiteral("ScreenContext"));
}

// Tests `widget` itself first, then its ancestors. Looking at direct children alone keeps a
// context that sits deeper in some other branch from being picked up. A null `widget` skips the
// loop and gives null.
ScreenContext *ScreenContext::find(const QWidget *widget)
{
    for (; widget; widget = widget->parentWidget()) {
        if (auto *context = widget->findChild<ScreenContext *>(QString(), Qt::FindDirectChildrenOnly))
            return context;
    }
    return nullptr;
}

ScreenContext &ScreenContext::of(const QWidget *widget)
{
    ScreenContext *context = find(widget);
    // qFatal ends the program, so the dereference below never sees null.
    if (!context)
        qFatal("A screen was shown outside the root view's context");
    return *context;
}

AccountsModel &ScreenContext::accounts() const
{
    return m_services.accounts();
}

ActivityModel &ScreenContext::activity() const
{
    return m_services.activity();
}

ChallengeModel &ScreenContext::challenges() const
{
    return m_services.challenges();
}

const Clock &ScreenContext::clock() const
{
    return m_services.deviceClock();
}

std::unique_ptr<platform::QrScanner> ScreenContext::makeScanner() const
{
    return m_platform.makeScanner();
}

} // namespace quillmar
