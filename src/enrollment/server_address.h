#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <stdexcept>

namespace quillmar {

// An address asks for a scheme its host may not use.
class InsecureServerException : public std::runtime_error {
public:
    InsecureServerException();
    QString message() const;
};

// Which hosts are private, when plain http is permitted, and how a typed address becomes a
// base URL. https is always allowed; http only for a private host or an IP address.
class ServerAddress {
public:
    static constexpr std::chrono::milliseconds kProbeLimit{4000};

    ServerAddress() = delete;

    // The base URL of a typed address. Without a typed scheme, a host that may use http is
    // first tried over https within probeLimit. Throws FormatError ("empty address",
    // "not an address") or InsecureServerException; the probe itself never throws.
    static QCoro::Task<QString> resolve(QString text, std::chrono::milliseconds probeLimit = kProbeLimit);

    static bool isAllowed(const QUrl &uri);
    static bool allowsCleartext(const QString &host);
    // A dotted-quad IPv4 or an IPv6 address, with or without its brackets.
    static bool isIpAddress(const QString &host);
    static bool isPrivateHost(const QString &host);
    static bool isCleartext(const QString &url);
};

} // namespace quillmar
