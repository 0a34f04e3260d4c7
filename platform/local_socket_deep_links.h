#pragma once

#include "deep_links.h"

#include <QDeadlineTimer>
#include <QStringList>

#include <chrono>

class QLocalSocket;

namespace quillmar::platform {

class SocketAcceptor;

// Deep links on this machine. The start arguments hold the first link; a later start hands
// its link over a local socket that only this user can reach, and the running instance
// passes it on. The wire is one line: the link in UTF-8, or nothing when the start has no
// acceptable link, and a line feed. It is answered "ok" and a line feed, and the start then
// says "take" and a line feed: only then is the link passed on, so a start that stopped
// waiting for the answer has handed nothing over. A link that is refused, or an empty line,
// asks the running instance to come to the front. A line that is too long or never ends is
// dropped without an answer. A few peers are served at once; the socket keeps listening
// when the process runs out of file handles.
class LocalSocketDeepLinks final : public DeepLinks {
    Q_OBJECT

public:
    static constexpr qsizetype kMaxLinkBytes = 8192;
    static constexpr std::chrono::milliseconds kReadTimeout{3000};
    static constexpr int kMaxConnections = 8;
    static constexpr std::chrono::milliseconds kHandOverTimeout{3000};

    // The socket in the user's private runtime folder; empty when the user has none.
    static QString defaultServerName();
    // Whether a text is a link of the scheme that may be handed over and passed on.
    static bool isAcceptableLink(const QString &text);
    // The link that one line of the hand-over wire carries (its line feed taken off); nothing
    // when the line is no link the program takes.
    static std::optional<QString> linkInLine(const QByteArray &line);
    // The first start argument that is such a link.
    static std::optional<QString> linkIn(const QStringList &arguments);

    // Hands this start's link (or, without one, the wish to see the running window) to a
    // running instance; true when one took it, and this process must then end. Waits for the
    // instance's answer until `answerBy` at most, so call it before the window exists (a
    // QCoreApplication must exist).
    static bool handOverToRunningInstance(const QStringList &startArguments,
                                          const QString &serverName = defaultServerName(),
                                          QDeadlineTimer answerBy = QDeadlineTimer(kHandOverTimeout));

    // Listens at once, so that no hand-over is missed while the program starts. Links that
    // arrive before anyone connects to linkReceived are kept and delivered on connection.
    explicit LocalSocketDeepLinks(const QStringList &startArguments,
                                  const QString &serverName = defaultServerName(),
                                  std::chrono::milliseconds readTimeout = kReadTimeout);
    ~LocalSocketDeepLinks() override;

    std::optional<QString> initialLink() override;

    // False when another instance owns the socket or it cannot be made.
    bool isListening() const;

signals:
    // A later start without a link the program takes: the window should come to the front.
    void activationRequested();

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    void listen(const QString &serverName);
    void accept(int descriptor);
    // What a peer's first line offered, taken once the peer says so.
    struct Offer {
        bool made = false;
        std::optional<QString> link;   // none: the peer asks for the window to come to the front
    };

    void read(QLocalSocket *socket, Offer &offer);
    void deliver(const QString &link);
    void deliverHeld();

    std::optional<QString> m_initialLink;
    SocketAcceptor *m_acceptor = nullptr;
    QString m_path;        // the socket file this instance made, removed at the end
    quint64 m_inode = 0;   // which lets a later instance's file of that name alone
    std::chrono::milliseconds m_readTimeout;
    int m_connections = 0;
    QStringList m_held;
};

} // namespace quillmar::platform
