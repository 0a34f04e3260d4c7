#pragma once

#include "api/clock.h"
#include "enrollment/invite_payload.h"
#include "platform/deep_links.h"

#include <QMetaObject>
#include <QObject>
#include <QUrl>

#include <QList>

#include <optional>
#include <variant>

namespace quillmar {

// Sorts the links of the program's URL scheme: browser sign-in returns go to the sign-in
// callbacks, every other link is read as an invite. The three signals are broadcast
// streams: a link sent while nobody listens is lost, with two exceptions. The latest sign-in
// callback is kept until a consumer clears it; invites and unusable links are held until the
// streams are opened, since the start link is read before the root view can listen. No link,
// however broken, ends the program.
class DeepLinkService : public QObject {
    Q_OBJECT

public:
    DeepLinkService(platform::DeepLinks &links, const Clock &clock, QObject *parent = nullptr);

    // Listens for later links first, so none is missed, then handles the start link.
    void start();
    // Sends the invites and unusable links held so far, in order and once; from now on they
    // are sent as they come. Called by whoever listens, once subscribed.
    void open();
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
    void send(std::variant<InvitePayload, InviteException> event);

    platform::DeepLinks &m_links;
    const Clock &m_clock;
    std::optional<QUrl> m_lastSignInCallback;
    QMetaObject::Connection m_subscription;
    std::optional<QList<std::variant<InvitePayload, InviteException>>> m_held{std::in_place};   // none once open
    bool m_disposed = false;
};

} // namespace quillmar
