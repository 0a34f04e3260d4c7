#pragma once

#include "state/deployment.h"

#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace quillmar {

class InfoBanner;
class Monogram;
class QButton;
class QCard;
class QSwitch;
class SettingRow;
class Spinner;
class StyledText;

// What a deployment's card asks its screen to do.
struct DeploymentCardActions {
    std::function<void(bool)> pushSwitched;
    std::function<void()> enableBiometricKey;
    std::function<void()> rename;
    std::function<void()> openDevices;
    std::function<void()> sendTest;
    std::function<void()> remove;
};

// One organisation server this computer is enrolled with: who it is, this computer's standing
// with it, and its settings. Shows a spinner for the action of the screen's busy mark.
class DeploymentCard : public QWidget {
    Q_OBJECT

public:
    explicit DeploymentCard(DeploymentCardActions actions, QWidget *parent = nullptr);

    // `testing`: the deployment's test notification is out, so the test row waits for it.
    void update(const Deployment &deployment, const QString &kindLabel, const std::optional<QString> &busyKey,
                bool testing);

    Monogram *monogram() const { return m_monogram; }
    QString label() const;
    QString host() const;
    // The status notice, or empty for an active deployment.
    QString bannerText() const;
    QCard *card() const { return m_card; }
    QSwitch *pushSwitch() const { return m_pushSwitch; }
    SettingRow *pushRow() const { return m_pushRow; }
    SettingRow *biometricRow() const { return m_biometricRow; }
    QButton *enableButton() const { return m_enableButton; }
    QButton *removeButton() const { return m_removeButton; }
    SettingRow *nameRow() const { return m_nameRow; }
    SettingRow *devicesRow() const { return m_devicesRow; }
    SettingRow *testRow() const { return m_testRow; }
    // Whether the spinner of the action with this mark ("#push", "#bio", "#test", "#unenroll") shows.
    bool spinnerShown(const QString &suffix) const;

private:
    DeploymentCardActions m_actions;

    QCard *m_card;
    Monogram *m_monogram;
    StyledText *m_label;
    StyledText *m_host;
    InfoBanner *m_banner;
    SettingRow *m_pushRow;
    QStackedLayout *m_pushSlot;
    QSwitch *m_pushSwitch;
    SettingRow *m_biometricRow;
    QStackedLayout *m_biometricSlot;
    QButton *m_enableButton;
    SettingRow *m_nameRow;
    SettingRow *m_devicesRow;
    SettingRow *m_testRow;
    QStackedLayout *m_testSlot;
    QButton *m_removeButton;
    QStackedLayout *m_removeSlot;
};

} // namespace quillmar
