#pragma once

#include "security/biometrics.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

namespace quillmar {

class IconView;
class QSwitch;
class ScreenContext;
class SettingRow;

// The app lock and biometric settings: the PIN, changing it, unlocking with the computer's
// verification and asking for it on approvals. Follows the app lock by itself.
class SecurityCard : public QWidget {
    Q_OBJECT

public:
    explicit SecurityCard(ScreenContext &context, QWidget *parent = nullptr);

    SettingRow *pinRow() const { return m_pinRow; }
    SettingRow *changePinRow() const { return m_changePinRow; }
    SettingRow *unlockRow() const { return m_unlockRow; }
    SettingRow *approvalRow() const { return m_approvalRow; }
    QSwitch *pinSwitch() const { return m_pinSwitch; }
    QSwitch *unlockSwitch() const { return m_unlockSwitch; }
    QSwitch *approvalSwitch() const { return m_approvalSwitch; }

private:
    // What the card shows: it is laid out again only when this changes.
    struct Shown {
        bool hasPin;
        BiometricKind kind;
        bool biometricUnlock;
        bool approvalBiometric;
        friend bool operator==(const Shown &, const Shown &) = default;
    };

    void refresh();
    // One security action at a time: a second tap while a prompt or PIN screen is open is ignored.
    void start(QCoro::Task<> action);
    QCoro::Task<> turnPinOn();
    QCoro::Task<> turnPinOff();
    QCoro::Task<> changePin();
    QCoro::Task<> setUnlock(bool enabled);
    QCoro::Task<> setApproval(bool enabled);
    void pushPinSetup(const QString &title, bool offerBiometric);
    QString kindLabel() const;

    ScreenContext &m_context;
    bool m_acting = false;
    std::optional<Shown> m_shown;

    SettingRow *m_pinRow;
    QSwitch *m_pinSwitch;
    QWidget *m_changePinLine;
    SettingRow *m_changePinRow;
    QWidget *m_unlockLine;
    SettingRow *m_unlockRow;
    QSwitch *m_unlockSwitch;
    IconView *m_unlockIcon;
    SettingRow *m_approvalRow;
    QSwitch *m_approvalSwitch;
};

} // namespace quillmar
