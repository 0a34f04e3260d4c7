/*
 * Builds the rows of one deployment once and then redraws them from its state through update().
 * Places that can show a spinner are stacked layouts, and a busy key made of the deployment's id
 * and an action's suffix decides which view each of them shows. Most actions are wired anew on
 * every update, so that a deployment that isn't active gets empty handlers, while renaming and
 * removing are wired in the constructor and work in every status. The accessors read the state
 * back from the widgets rather than from a copy.
 */
#include "screens/settings/deployment_card.h"

#include "screens/settings/settings_rows.h"
#include "theme/app_fonts.h"
#include "widgets/aligned_box.h"
#include "widgets/icon_view.h"
#include "widgets/info_banner.h"
#include "widgets/monogram.h"
#include "widgets/outside_text.h"
#include "widgets/q_button.h"
#include "widgets/q_card.h"
#include "widgets/q_switch.h"
#include "widgets/setting_row.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"

#include <QStackedLayout>
#include <QVBoxLayout>

namespace quillmar {

namespace {

constexpr int sidePadding = 16;

// The first character of the label, a whole one even outside the basic plane, upper-cased.
QString initialOf(const QString &label)
{
    // Also covers a label that has become empty once its control characters are taken out.
    if (label.isEmpty())
        return QStringLiteral("?");
    // "acme" gives "A". A character outside the basic plane takes two UTF-16 units, and cutting
    // between them would leave half a character. The size is tested first so that at(1) stays in
    // range.
    const int length = label.size() > 1 && label.at(0).isHighSurrogate() && label.at(1).isLowSurrogate() ? 2 : 1;
    return label.left(length).toUpper();
}

Spinner *rowSpinner()
{
    return new Spinner(18, 2);
}

// A trailing place that shows one of its views at a time.
QWidget *slot(QStackedLayout *&views, std::initializer_list<QWidget *> members)
{
    auto *box = new QWidget;
    // The caller's pointer is set here. A view's index is its place in the list, and update() and
    // spinnerShown() use those numbers, so a changed order must be changed there too. The first
    // view shows until another is chosen.
    views = new QStackedLayout(box);
    views->setContentsMargins(0, 0, 0, 0);
    for (QWidget *member : members)
        views->addWidget(member);
    return box;
}

// A widget at the end of a box of its own, so a stack can hold it at its natural size in
// line with the other rows' trailing views.
QWidget *atEnd(QWidget *inner)
{
    return alignedBox(inner, Qt::AlignRight | Qt::AlignVCenter);
}

} // namespace

DeploymentCard::DeploymentCard(DeploymentCardActions actions, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions))
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(sidePadding, 16, sidePadding, 14);
    header->setSpacing(12);
    m_monogram = new Monogram(QString(), 40, 12, MonogramOptions{.gradient = &AppColors::accentGradientDiagonal});
    header->addWidget(m_monogram, 0, Qt::AlignVCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    m_label = new StyledText(QString(), TextStyle{.size = 15.5, .weight = 700});
    m_label->setMaxLines(1);
    names->addWidget(m_label);
    m_host = new StyledText(QString(), TextStyle{.family = AppFonts::mono, .size = 12, .colour = &AppColors::text3});
    m_host->setMaxLines(1);
    names->addWidget(m_host);
    header->addLayout(names, 1);
    column->addLayout(header);

    // The banner has a box of its own so that its bottom margin can be hidden along with it.
    auto *bannerBox = new QWidget;
    auto *bannerLayout = new QVBoxLayout(bannerBox);
    bannerLayout->setContentsMargins(sidePadding, 0, sidePadding, 12);
    m_banner = new InfoBanner(QString(), AppIcon::error);
    bannerLayout->addWidget(m_banner);
    column->addWidget(bannerBox);

    // The value and the empty handler are placeholders until the first update().
    m_pushSwitch = new QSwitch(true, {});
    m_pushRow = new SettingRow(QStringLiteral("Push approvals"),
                               {.leading = settingsChip(AppIcon::notifications),
                                .trailing = slot(m_pushSlot, {m_pushSwitch, atEnd(rowSpinner())})});
    column->addWidget(dividedLine(m_pushRow));

    m_enableButton = new QButton(QStringLiteral("Enable"), {},
                                 QButtonOptions{.variant = QButtonVariant::secondary, .expand = false, .compact = true});
    // The views are 0 for the spinner, 1 for the tick and 2 for the button. The spinner comes
    // first here, whereas in the other three slots it comes second.
    m_biometricRow = new SettingRow(
        QString(), {.leading = settingsChip(AppIcon::fingerprint),
                    .trailing = slot(m_biometricSlot, {atEnd(rowSpinner()),
                                                       atEnd(new IconView(AppIcon::check, 20, ColorRef(&AppColors::success))),
                                                       m_enableButton})});
    column->addWidget(dividedLine(m_biometricRow));

    // This action and the removal below are called straight from m_actions, so both must be set:
    // calling an empty std::function throws std::bad_function_call.
    m_nameRow = new SettingRow(QStringLiteral("Device name"),
                               {.leading = settingsChip(AppIcon::computer), .trailing = chevron(),
                                .onTap = [this] { m_actions.rename(); }});
    column->addWidget(dividedLine(m_nameRow));

    m_devicesRow = new SettingRow(QStringLiteral("Devices"),
                                  {.subtitle = QStringLiteral("Phones on your account, and signing one out"),
                                   .leading = settingsChip(AppIcon::devices), .trailing = chevron()});
    column->addWidget(dividedLine(m_devicesRow));

    m_testRow = new SettingRow(QStringLiteral("Send a test notification"),
                               {.subtitle = QStringLiteral("Check that approval requests reach this computer"),
                                .leading = settingsChip(AppIcon::bolt),
                                .trailing = slot(m_testSlot, {atEnd(chevron()), atEnd(rowSpinner())})});
    column->addWidget(dividedLine(m_testRow));

    m_removeButton = new QButton(QStringLiteral("Remove this organization"), [this] { m_actions.remove(); },
                                 QButtonOptions{.variant = QButtonVariant::dangerGhost});
    auto *removeBox = slot(m_removeSlot, {m_removeButton, alignedBox(rowSpinner(), Qt::AlignCenter)});
    removeBox->setContentsMargins(0, 2, 0, 4);
    column->addWidget(dividedLine(removeBox));

    m_card = new QCard(body, settingsCardOptions());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);
}

void DeploymentCard::update(const Deployment &deployment, const QString &kindLabel,
                            const std::optional<QString> &busyKey, bool testing)
{
    const bool active = deployment.status == DeploymentStatus::active;
    // For a deployment with the id "d7", the key "d7#push" marks the push row. A key with another
    // id matches nothing on this card, and neither does an absent key, since an empty optional
    // never equals a string.
    const auto marked = [&](const char *suffix) { return busyKey == deployment.id + QLatin1String(suffix); };

    // Cleaned before the initial is taken, so that the monogram agrees with the name beside it.
    // The host and the device name are cleaned in the same way, which keeps direction controls in
    // them from reordering the text on screen.
    const QString label = withoutBidiControls(deployment.label());
    m_monogram->setLetter(initialOf(label));
    m_label->setText(label);
    m_host->setText(withoutBidiControls(deployment.serverHost()));

    // There is no default branch, so compilers that check enum switches can point here when a
    // status is added.
    switch (deployment.status) {
    case DeploymentStatus::active:
        m_banner->setText(QString());
        break;
    case DeploymentStatus::keyMissing:
        m_banner->setText(QStringLiteral("This device lost its key for this server. Re-enroll to restore approvals."));
        break;
    case DeploymentStatus::revoked:
        m_banner->setText(
            QStringLiteral("This server no longer recognises this device. Re-enroll to restore approvals."));
        break;
    }
    // Hides the surrounding box and not just the banner, or its 12 pixels of margin would remain
    // as a gap.
    m_banner->parentWidget()->setVisible(!active);
    // The optional is spelled out because std::nullopt and a bare ColorRef have no common type for
    // the conditional.
    m_card->setBorderColor(active ? std::nullopt : std::optional<ColorRef>(ColorRef(&AppColors::danger).withOpacity(0.4)));

    m_pushSwitch->setValue(deployment.pushEnabled);
    // An empty function replaces the earlier handler, so a card whose deployment stops being
    // active no longer passes switches on to the screen.
    m_pushSwitch->setOnChanged(active ? m_actions.pushSwitched : std::function<void(bool)>());
    m_pushRow->setSubtitle(deployment.pushEnabled ? QStringLiteral("Approve sign-ins from this device")
                                                  : QStringLiteral("You won't receive approval requests"));
    m_pushSlot->setCurrentIndex(marked("#push") ? 1 : 0);

    m_biometricRow->setTitle(kindLabel + QStringLiteral(" approval"));
    m_biometricRow->setSubtitle(deployment.hasBiometricKey
                                    ? QStringLiteral("Every approval is signed with ") + kindLabel
                                    : QStringLiteral("Register a key to satisfy accounts that require it"));
    // A running registration comes before the stored state: the spinner shows even if a key exists
    // already. Otherwise an existing key shows the tick, and a missing one the "Enable" button.
    m_biometricSlot->setCurrentIndex(marked("#bio") ? 0 : deployment.hasBiometricKey ? 1 : 2);
    m_enableButton->setOnPressed(active ? m_actions.enableBiometricKey : std::function<void()>());

    m_nameRow->setSubtitle(deployment.deviceName ? withoutBidiControls(*deployment.deviceName)
                                                 : QStringLiteral("This device"));
    m_devicesRow->setOnTap(active ? m_actions.openDevices : std::function<void()>());
    // While a test is out the row has no handler, so a second tap can't send another.
    m_testRow->setOnTap(active && !testing ? m_actions.sendTest : std::function<void()>());
    // Either sign is enough for the spinner: the busy mark or a test that is still out.
    m_testSlot->setCurrentIndex(marked("#test") || testing ? 1 : 0);
    m_removeSlot->setCurrentIndex(marked("#unenroll") ? 1 : 0);
}

QString DeploymentCard::label() const
{
    return m_label->text();
}

QString DeploymentCard::host() const
{
    return m_host->text();
}

QString DeploymentCard::bannerText() const
{
    // The banner keeps its text apart from its visibility, so the box is asked first. isHidden()
    // looks at the box's own state and gives the right answer even before the card is on screen.
    return m_banner->parentWidget()->isHidden() ? QString() : m_banner->text();
}

bool DeploymentCard::spinnerShown(const QString &suffix) const
{
    // The suffixes are those update() compares with, and the indexes follow the order in which the
    // constructor filled each slot. That is why "#bio" looks for 0 and the others for 1.
    if (suffix == QLatin1String("#push"))
        return m_pushSlot->currentIndex() == 1;
    if (suffix == QLatin1String("#bio"))
        return m_biometricSlot->currentIndex() == 0;
    if (suffix == QLatin1String("#test"))
        return m_testSlot->currentIndex() == 1;
    if (suffix == QLatin1String("#unenroll"))
        return m_removeSlot->currentIndex() == 1;
    // A suffix that belongs to no slot counts as not busy.
    return false;
}

} // namespace quillmar
