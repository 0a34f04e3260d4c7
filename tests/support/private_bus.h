/*
 * Starts a dbus-daemon from a config written into a temporary directory and hands out named
 * connections to it. The constructor returns quietly when a step before the launch fails, so a
 * test asks isRunning() before it calls connect(). Names handed out are remembered and
 * disconnected on destruction.
 */
#pragma once

#include "support/run_task.h"

#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

namespace quillmar::test {

// A session bus of the test's own, with no services but those the test registers.
class PrivateBus {
public:
    PrivateBus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty() || !m_dir.isValid())
            return;
        QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return;
        // The daemon picks the socket's name inside the temporary directory, so the full address
        // is known only once it prints it.
        config.write(QStringLiteral(
                         "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                         "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                         "</busconfig>\n")
                         .arg(m_dir.path())
                         .toUtf8());
        config.close();
        // Without forking, the daemon stays the direct child that QProcess can watch and end; its
        // address goes to standard output.
        m_daemon.start(daemon, {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                                QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        // A daemon that exits without printing also ends the wait, leaving the address empty and
        // isRunning() false.
        if (waitUntil([&] { return m_daemon.canReadLine() || m_daemon.state() == QProcess::NotRunning; }))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }

    ~PrivateBus()
    {
        for (const QString &name : m_connections)
            QDBusConnection::disconnectFromBus(name);
    }

    bool isRunning() const { return !m_address.isEmpty(); }

    QDBusConnection connect(const QString &name)
    {
        m_connections.append(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    // Declared before the daemon so that it is destroyed after it: the process is gone before its
    // directory is removed.
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

} // namespace quillmar::test
