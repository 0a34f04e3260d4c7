#pragma once

#include "enrollment/sibling_devices.h"

#include <QDateTime>
#include <QWidget>

#include <functional>

namespace quillmar {

class IconView;
class QButton;
class SettingRow;
class Spinner;

// One device of the person on the devices screen: its kind, name and subtitle, and for
// another device the way to sign it out.
class DeviceCard : public QWidget {
    Q_OBJECT

public:
    struct State {
        SiblingDevice device;
        QDateTime now;
        bool working = false;     // this device is being signed out
        bool canSignOut = false;  // nothing runs and the deployment holds a Windows Hello key
    };

    DeviceCard(std::function<void()> onSignOut, QWidget *parent = nullptr);

    void update(const State &state);

    // The parts of the subtitle joined by " · ".
    static QString subtitle(const SiblingDevice &device, const QDateTime &now);
    // The time from `moment` to `now`: "3d ago", "1h ago", "5m ago" or "just now".
    static QString ago(const QDateTime &moment, const QDateTime &now);

    QString title() const;
    QString subtitleText() const;
    IconView *kindIcon() const { return m_icon; }
    QButton *signOutButton() const { return m_signOut; }
    Spinner *spinner() const { return m_spinner; }

private:
    std::function<void()> m_onSignOut;
    IconView *m_icon;
    SettingRow *m_row;
    QButton *m_signOut;
    Spinner *m_spinner;
};

} // namespace quillmar
