#include "enrollment/deep_link_service.h"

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

void DeepLinkService::dispose()
{
    disconnect(m_subscription);
    m_disposed = true;
}

void DeepLinkService::handle(const QString &link)
{
    if (m_disposed)
        return;
    const QString text = link.trimmed();
    const QUrl url(text);
    if (isSignInCallback(url)) {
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
            emit errors(error);
        return;
    } catch (const std::exception &error) {
        emit errors(InviteException(InviteProblem::malformed, QString::fromUtf8(error.what())));
        return;
    }
    emit invites(*invite);
}

} // namespace quillmar
