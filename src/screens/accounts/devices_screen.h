#pragma once

#include "enrollment/sibling_devices.h"
#include "state/deployment.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <map>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace quillmar {

class DeviceCard;
class InfoBanner;
class PullToRefresh;
class QButton;
class ScreenContext;
class Spinner;
class StyledText;
class TextLink;

// The devices of the person's account at one organisation server: this computer and the
// phones, with the ways to sign other devices out and to set up the Windows Hello key that
// such a sign-out needs.
class DevicesScreen : public QWidget {
    Q_OBJECT

public:
    DevicesScreen(ScreenContext &context, QString deploymentId, QWidget *parent = nullptr);
    ~DevicesScreen() override;

    const QString &deploymentId() const { return m_deploymentId; }
    // Which operation runs: "bio", "all" or a device id; none when idle.
    const std::optional<QString> &working() const { return m_working; }
    PullToRefresh &pullToRefresh() const { return *m_pull; }

private:
    std::optional<Deployment> deployment() const;
    QList<SiblingDevice> otherDevices() const;

    QCoro::Task<> load();
    QCoro::Task<> revoke(std::optional<SiblingDevice> device);
    QCoro::Task<> enableBiometric();
    // Why the sign-out of all other phones cannot run without the Windows Hello key.
    QString signOutNeedsKeyText() const;
    void setWorking(std::optional<QString> working);
    void rebuild();
    void rebuildCards(const Deployment *deployment);

    ScreenContext &m_context;
    QString m_deploymentId;
    std::optional<SiblingDevices> m_siblings;
    std::optional<QString> m_error;
    std::optional<QString> m_working;

    QScrollArea *m_scroll;
    PullToRefresh *m_pull;
    StyledText *m_intro;
    InfoBanner *m_errorBanner;
    QWidget *m_loading;
    QWidget *m_devices;
    QWidget *m_bioBox;
    Spinner *m_bioSpinner;
    QButton *m_bioButton;
    QVBoxLayout *m_cardsLayout;
    std::map<qint64, DeviceCard *> m_cards;
    Spinner *m_allSpinner;
    TextLink *m_allLink;
};

} // namespace quillmar
