/*
 * Combines a setting row, whose trailing end holds a spinner and a switch, with an error line
 * below it. The row keeps no copy of the account's value: update() pushes the title, the value and
 * the state of the pending edit into the child widgets. It also decides whether the spinner and
 * the error line are visible, so it should run before the row is shown. User actions leave through
 * the two callbacks.
 */
#include "screens/accounts/toggle_row.h"

#include "widgets/icon_chip.h"
#include "widgets/icon_view.h"
#include "widgets/outside_text.h"
#include "widgets/q_switch.h"
#include "widgets/setting_row.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"
#include "widgets/text_link.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillmar {

ToggleRow::ToggleRow(QWidget *icon, std::function<void(bool)> onChanged, std::function<void()> onDismiss,
                     QWidget *parent)
    : QWidget(parent)
{
    auto *trailing = new QWidget;
    auto *trailingLayout = new QHBoxLayout(trailing);
    trailingLayout->setContentsMargins(0, 0, 0, 0);
    trailingLayout->setSpacing(10);
    m_spinner = new Spinner(14, 2);
    // The switch gets a copy, and the original is moved only afterwards; the member is needed when
    // the first update builds another switch.
    m_switch = new QSwitch(false, onChanged);
    m_onChanged = std::move(onChanged);
    trailingLayout->addWidget(m_spinner);
    trailingLayout->addWidget(m_switch);
    m_row = new SettingRow(QString(), SettingRowOptions{.leading = new IconChip(icon, 34, 10),
                                                        .trailing = trailing,
                                                        .padding = QMargins(20, 15, 20, 15)});

    m_errorLine = new QWidget;
    auto *line = new QHBoxLayout(m_errorLine);
    line->setContentsMargins(20, 0, 20, 12);
    line->setSpacing(8);
    line->addWidget(new IconView(AppIcon::error, 14, ColorRef(&AppColors::danger)), 0, Qt::AlignTop);
    m_error = new StyledText(QString(), TextStyle{.size = 12, .lineHeight = 1.4, .colour = &AppColors::danger});
    line->addWidget(m_error, 1);
    auto *dismiss = new TextLink(QStringLiteral("Dismiss"), std::move(onDismiss));
    dismiss->setTextSize(12);
    m_dismiss = dismiss;
    line->addWidget(dismiss, 0, Qt::AlignTop);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_row);
    layout->addWidget(m_errorLine);
}

// Hides QWidget::update(), so a plain repaint request on a ToggleRow has to name the base class.
void ToggleRow::update(const QString &title, const QString &subtitle, bool value,
                       const std::optional<PendingMutation> &pending)
{
    m_row->setTitle(title);
    m_row->setSubtitle(subtitle);
    if (m_firstUpdate) {
        // The first value is where the switch starts, not a move to animate.
        auto *placed = new QSwitch(value, m_onChanged);
        // replaceWidget() hands back the old layout item, which the caller must delete; the old
        // switch itself is deleted separately. A pointer taken from toggle() before the first
        // update is therefore stale afterwards.
        delete m_switch->parentWidget()->layout()->replaceWidget(m_switch, placed);
        delete m_switch;
        m_switch = placed;
        m_firstUpdate = false;
    }
    m_switch->setValue(value);
    m_spinner->setVisible(pending && pending->inFlight);
    const bool failed = pending && pending->error;
    m_errorLine->setVisible(failed);
    m_error->setText(failed ? withoutBidiControls(*pending->error) : QString());
}

QString ToggleRow::errorText() const
{
    // Asks about visibility relative to this row, so the answer holds even while the row itself is
    // not on screen.
    return m_errorLine->isVisibleTo(this) ? m_error->text() : QString();
}

QWidget *ToggleRow::dismissLink() const
{
    return m_dismiss;
}

} // namespace quillmar
