/*
 * Turns each link from the platform into at most one signal. A sign-in callback is recognised by
 * scheme and host and emitted at once; other links go through the invite parser and send(). Until
 * open() takes the held list away, send() stores its events there, and afterwards it emits them.
 * dispose() is final: start(), handle() and send() do nothing once it has run.
 */
#include "enrollment/deep_link_service.h"

#include <utility>

namespace quillmar {
namespace {

bool isSignInCallback(const QUrl &url)
{
    return url.isValid() && url.scheme().compare(QLatin1String("quillmar"), Qt::CaseInsensitive) == 0
        && url.host().compare(QLatin1String("signin"), Qt::CaseInsensitive) == 0;
}

} // namespace

DeepLinkService::DeepLinkService(platform::DeepLinks &links, const Clock &clock, QObject *parent)
    : QObject(parent), m_links(links), m_clock(clock)
{
}

void DeepLinkService::start()
{
    // A second connection would deliver each link twice.
    if (m_disposed || m_subscription)
        return;
    m_subscription = connect(&m_links, &platform::DeepLinks::linkReceived, this, &DeepLinkService::handle);

    std::optional<QString> startLink;
    try {
        startLink = m_links.initialLink();
    } catch (const std::exception &) {
        return;   // a start link that cannot be read is no link
    }
    if (startLink)
        handle(*startLink);
}

void DeepLinkService::open()
{
    if (!m_held)
        return;
    // The list is taken out first, because send() appends instead of emitting while m_held is set.
    const auto held = std::exchange(m_held, std::nullopt);
    for (const auto &event : *held)
        send(event);
}

void DeepLinkService::dispose()
{
    disconnect(m_subscription);
    m_disposed = true;
    m_held.reset();
}

void DeepLinkService::send(std::variant<InvitePayload, InviteException> event)
{
    if (m_disposed)
        return;
    if (m_held) {
        m_held->append(std::move(event));
        return;
    }
    if (const auto *invite = std::get_if<InvitePayload>(&event))
        emit invites(*invite);
    else
        emit errors(std::get<InviteException>(event));
}

void DeepLinkService::handle(const QString &link)
{
    if (m_disposed)
        return;
    const QString text = link.trimmed();
    const QUrl url(text);
    if (isSignInCallback(url)) {
        // Kept as well as emitted, since callbacks bypass the held list.
        m_lastSignInCallback = url;
        emit signInCallbacks(url);
        return;
    }

    // A link comes from anywhere: whatever fails in reading it is reported, never thrown
    // into the event loop.
    std::optional<InvitePayload> invite;
    try {
        invite = InvitePayload::parse(text, m_clock);
    } catch (const InviteException &error) {
        if (error.problem() != InviteProblem::notAnInvite)
            send(error);
        return;
    } catch (const std::exception &error) {
        send(InviteException(InviteProblem::malformed, QString::fromUtf8(error.what())));
        return;
    }
    send(std::move(*invite));
}

} // namespace quillmar
