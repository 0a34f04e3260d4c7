#include "screens/settings/settings_rows.h"

#include "widgets/icon_chip.h"
#include "widgets/icon_view.h"
#include "widgets/inset_divider.h"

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

QWidget *dividedLine(QWidget *row)
{
    auto *line = new QWidget;
    auto *column = new QVBoxLayout(line);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new InsetDivider(dividerInset));
    column->addWidget(row);
    return line;
}

QCardOptions settingsCardOptions()
{
    return QCardOptions{.radius = 18, .clip = true};
}

} // namespace quillmar
