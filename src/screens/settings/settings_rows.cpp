/*
 * Builds the small parts that settings cards share and refreshes a card's cached sizes after its
 * texts change. The builders create widgets without a parent, so the caller has to put them into a
 * layout or another widget that takes them over.
 */
#include "screens/settings/settings_rows.h"

#include "widgets/icon_chip.h"
#include "widgets/icon_view.h"
#include "widgets/inset_divider.h"

#include <QLayout>
#include <QVBoxLayout>

namespace quillmar {

namespace {

constexpr int dividerInset = 14;

} // namespace

QWidget *settingsChip(AppIcon icon)
{
    return settingsChip(new IconView(icon, 18, ColorRef(&AppColors::accent)));
}

QWidget *settingsChip(QWidget *icon)
{
    return new IconChip(icon, 34, 10);
}

QWidget *chevron()
{
    return new IconView(AppIcon::chevronRight, 19, ColorRef(&AppColors::text4));
}

QWidget *fitted(QWidget *row)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag the layout would not ask the row for its height at a given width.
    policy.setHeightForWidth(true);
    row->setSizePolicy(policy);
    return row;
}

QWidget *dividedLine(QWidget *row)
{
    auto *line = new QWidget;
    auto *column = new QVBoxLayout(line);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new InsetDivider(dividerInset));
    column->addWidget(fitted(row));
    return line;
}

void relayout(QWidget *card)
{
    // Each widget's item in its parent's layout keeps a cache of its own.
    const auto widgets = card->findChildren<QWidget *>();
    for (QWidget *widget : widgets)
        widget->updateGeometry();
    const auto layouts = card->findChildren<QLayout *>();
    for (QLayout *layout : layouts)
        layout->invalidate();
    // Stale heights can also sit above the card, so the walk goes on through its ancestors and
    // stops before the window.
    for (QWidget *widget = card; widget && !widget->isWindow(); widget = widget->parentWidget())
        widget->updateGeometry();
}

QCardOptions settingsCardOptions()
{
    return QCardOptions{.radius = 18};
}

} // namespace quillmar
