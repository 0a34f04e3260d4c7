/*
 * Turns a device record into the icon, texts and sign-out control of one card. The constructor
 * creates the widgets without content, and update() derives all they show from the State it is
 * given, so the card itself keeps just the sign-out callback. The texts come from static functions
 * that take the current time as an argument and therefore depend on nothing but their input.
 */
#include "screens/accounts/device_card.h"

#include "theme/app_colors.h"
#include "widgets/icon_chip.h"
#include "widgets/icon_view.h"
#include "widgets/outside_text.h"
#include "widgets/q_button.h"
#include "widgets/q_card.h"
#include "widgets/setting_row.h"
#include "widgets/spinner.h"

#include <QHBoxLayout>
#include <QStringList>
#include <QVBoxLayout>

namespace quillmar {

namespace {

// False for a device that reports no platform; the comparison ignores case.
bool isPlatform(const SiblingDevice &device, QLatin1String name)
{
    return device.platform && device.platform->compare(name, Qt::CaseInsensitive) == 0;
}

AppIcon kindIconOf(const SiblingDevice &device)
{
    if (isPlatform(device, QLatin1String("windows")))
        return AppIcon::computer;
    // Whatever is neither Windows nor iOS, a missing platform included, gets the Android icon.
    return isPlatform(device, QLatin1String("ios")) ? AppIcon::phoneIphone : AppIcon::phoneAndroid;
}

// The system and version a device reports. A computer reports its system's whole name, such as
// "Windows 11 Pro 23H2 (22631)", which is shown as it is; a bare version number is named.
QString systemOf(const SiblingDevice &device, const QString &version)
{
    // "11" becomes "Windows 11", while "Windows 11 Pro" stays. The empty test has to come first,
    // because front() needs at least one character.
    if (isPlatform(device, QLatin1String("windows")))
        return version.isEmpty() || !version.front().isDigit() ? version : QStringLiteral("Windows ") + version;
    return (isPlatform(device, QLatin1String("ios")) ? QStringLiteral("iOS ") : QStringLiteral("Android ")) + version;
}

} // namespace

DeviceCard::DeviceCard(std::function<void()> onSignOut, QWidget *parent)
    : QWidget(parent), m_onSignOut(std::move(onSignOut))
{
    m_icon = new IconView(AppIcon::phoneAndroid, 18, ColorRef(&AppColors::accent));

    auto *trailing = new QWidget;
    auto *trailingLayout = new QHBoxLayout(trailing);
    trailingLayout->setContentsMargins(0, 0, 0, 0);
    m_spinner = new Spinner(18, 2);
    m_signOut = new QButton(QStringLiteral("Sign out"), {},
                            QButtonOptions{.variant = QButtonVariant::secondary, .expand = false, .compact = true});
    trailingLayout->addWidget(m_spinner);
    trailingLayout->addWidget(m_signOut);

    m_row = new SettingRow(QString(), SettingRowOptions{.leading = new IconChip(m_icon, 34, 10), .trailing = trailing});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QCard(m_row, QCardOptions{.radius = 16}));
}

void DeviceCard::update(const State &state)
{
    const SiblingDevice &device = state.device;
    m_icon->setIcon(kindIconOf(device));
    const QString name = withoutBidiControls(device.deviceName);
    m_row->setTitle(device.isSelf ? name + QStringLiteral(" (this ") + deviceNoun + QStringLiteral(")") : name);
    m_row->setSubtitle(subtitle(device, state.now));

    // This device shows neither spinner nor button; another one shows exactly one of them.
    m_spinner->setVisible(!device.isSelf && state.working);
    m_signOut->setVisible(!device.isSelf && !state.working);
    // Without permission the button stays in place but gets an empty callback.
    m_signOut->setOnPressed(state.canSignOut ? m_onSignOut : std::function<void()>());
}

QString DeviceCard::subtitle(const SiblingDevice &device, const QDateTime &now)
{
    QStringList parts;
    if (device.osVersion)
        parts.append(systemOf(device, withoutBidiControls(*device.osVersion)));
    // At most one date is shown, and the last use wins over the enrolment: "Android 14 · last used
    // 3d ago · notifications off".
    if (device.lastUsedAt)
        parts.append(QStringLiteral("last used ") + ago(*device.lastUsedAt, now));
    else if (device.enrolledAt)
        parts.append(QStringLiteral("added ") + ago(*device.enrolledAt, now));
    if (!device.pushEnabled)
        parts.append(QStringLiteral("notifications off"));
    return parts.join(QStringLiteral(" · "));
}

QString DeviceCard::ago(const QDateTime &moment, const QDateTime &now)
{
    // Whole units, rounded down: 90000 seconds give "1d ago", 7199 give "1h ago" and 150 give "2m
    // ago". A moment after `now` gives a negative number, which fails both tests and ends as "just
    // now".
    const qint64 seconds = moment.toUTC().secsTo(now.toUTC());
    if (seconds / 86400 >= 1)
        return QString::number(seconds / 86400) + QStringLiteral("d ago");
    if (seconds / 3600 >= 1)
        return QString::number(seconds / 3600) + QStringLiteral("h ago");
    if (seconds < 60)
        return QStringLiteral("just now");
    return QString::number(seconds / 60) + QStringLiteral("m ago");
}

QString DeviceCard::title() const
{
    return m_row->title();
}

QString DeviceCard::subtitleText() const
{
    return m_row->subtitle();
}

} // namespace quillmar
