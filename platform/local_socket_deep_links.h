#pragma once

#include "deep_links.h"

#include <QStringList>

#include <chrono>

class QLocalServer;
class QLocalSocket;

namespace quillmar::platform {

// Deep links on this machine. The start arguments hold the first link; a later start hands
// its link over a local socket that only this user can reach, and the running instance
// passes it on. The wire is the link in UTF-8 and a line feed, answered "ok" and a line
// feed once the link was taken; anything else is dropped without an answer.
class LocalSocketDeepLinks final : public DeepLinks {
    Q_OBJECT

public:
    static constexpr qsizetype kMaxLinkBytes = 8192;
    static constexpr std::chrono::milliseconds kReadTimeout{3000};

    // The socket in the user's private runtime folder; empty when the user has none.
    static QString defaultServerName();
    // Whether a text is a link of the scheme that may be handed over and passed on.
    static bool isAcceptableLink(const QString &text);
    // The first start argument that is such a link.
    static std::optional<QString> linkIn(const QStringList &arguments);

    // Hands this start's link to a running instance; true when one took it, and this process
    // must then end. Waits a few seconds at most, so call it before the window exists (a
    // QCoreApplication must exist).
    static bool handOverToRunningInstance(const QStringList &startArguments,
                                          const QString &serverName = defaultServerName());

    // Listens at once, so that no hand-over is missed while the program starts. Links that
    // arrive before anyone connects to linkReceived are kept and delivered on connection.
    explicit LocalSocketDeepLinks(const QStringList &startArguments,
                                  const QString &serverName = defaultServerName(),
                                  std::chrono::milliseconds readTimeout = kReadTimeout);

    std::optional<QString> initialLink() override;

    // False when another instance owns the socket or it cannot be made.
    bool isListening() const;

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    void listen(const QString &serverName);
    void accept();
    void read(QLocalSocket *socket);
    void deliver(const QString &link);
    void deliverHeld();

    std::optional<QString> m_initialLink;
    QLocalServer *m_server;
    std::chrono::milliseconds m_readTimeout;
    QStringList m_held;
};

} // namespace quillmar::platform
