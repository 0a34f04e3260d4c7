#pragma once

#include "api/clock.h"
#include "enrollment/invite_payload.h"
#include "platform/deep_links.h"

#include <QMetaObject>
#include <QObject>
#include <QUrl>

#include <optional>

namespace quillmar {

// Sorts the links of the program's URL scheme: browser sign-in returns go to the sign-in
// callbacks, every other link is read as an invite. The three signals are broadcast
// streams: a link sent while nobody listens is lost, except the latest sign-in callback,
// which is kept until a consumer clears it. No link, however broken, ends the program.
class DeepLinkService : public QObject {
    Q_OBJECT

public:
    DeepLinkService(platform::DeepLinks &links, const Clock &clock, QObject *parent = nullptr);

    // Listens for later links first, so none is missed, then handles the start link.
    void start();
    // Stops listening; the streams send nothing afterwards.
    void dispose();

    const std::optional<QUrl> &lastSignInCallback() const { return m_lastSignInCallback; }
    void clearLastSignInCallback() { m_lastSignInCallback.reset(); }

signals:
    void invites(const quillmar::InvitePayload &invite);
    void signInCallbacks(const QUrl &callback);
    // Invite links that could not be used; links that are no invite at all are dropped.
    void errors(const quillmar::InviteException &error);

private:
    void handle(const QString &link);

    platform::DeepLinks &m_links;
    const Clock &m_clock;
    std::optional<QUrl> m_lastSignInCallback;
    QMetaObject::Connection m_subscription;
    bool m_disposed = false;
};

} // namespace quillmar
