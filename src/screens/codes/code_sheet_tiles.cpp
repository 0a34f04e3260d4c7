/*
 * Builds the tappable rows that the sheets offer as choices. Each function lays out its icon and
 * texts in a plain widget, then wraps that in a QCard which takes the tap callback and the
 * accessible name.
 */
#include "screens/codes/code_sheet_tiles.h"

#include "widgets/icon_chip.h"
#include "widgets/icon_view.h"
#include "widgets/q_card.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillmar {

QCard *makeMethodTile(AppIcon icon, const QString &title, const QString &description, std::function<void()> onTap)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(13);
    // The chip and the chevron keep their own widths while the texts between them take the
    // stretch, so the chevron stays at the right edge however short the title is.
    layout->addWidget(new IconChip(new IconView(icon, 20, &AppColors::accent), 40, 11));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new StyledText(title, TextStyle{.size = 14.5, .weight = 700, .colour = &AppColors::text1}));
    texts->addWidget(new StyledText(description, TextStyle{.size = 12, .lineHeight = 1.4, .colour = &AppColors::text3}));
    layout->addLayout(texts, 1);
    layout->addWidget(new IconView(AppIcon::chevronRight, 18, &AppColors::text4));
    auto *card = new QCard(row, QCardOptions{.padding = QMargins(14, 14, 14, 14), .radius = 16, .onTap = std::move(onTap)});
    card->setAccessibleName(title);
    return card;
}

QCard *makeActionTile(AppIcon icon, const QString &label, bool danger, std::function<void()> onTap)
{
    // The label takes this colour in both cases, but the icon only when `danger` is set. In an
    // ordinary tile the icon uses text2, so it differs from its text1 label.
    const ColorRef colour = danger ? ColorRef(&AppColors::danger) : ColorRef(&AppColors::text1);
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new IconView(icon, 19, danger ? colour : ColorRef(&AppColors::text2)));
    layout->addWidget(new StyledText(label, TextStyle{.size = 14.5, .weight = 600, .colour = colour}), 1);
    auto *card = new QCard(row, QCardOptions{.padding = QMargins(16, 14, 16, 14), .radius = 14, .onTap = std::move(onTap)});
    card->setAccessibleName(label);
    return card;
}

} // namespace quillmar
