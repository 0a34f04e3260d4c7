#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace quillmar::host {

// Turns SIGTERM and SIGINT into a normal quit of the event loop, so the window and
// everything it owns are destroyed in order.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace quillmar::host
