/*
 * Lays out the chip, the two texts and the chevron in a row, hands that row to a card that owns
 * the tap action, and lets the card fill the tile, which handles no input itself.
 */
#include "screens/enrollment/method_tile.h"

#include "widgets/icon_chip.h"
#include "widgets/icon_view.h"
#include "widgets/q_card.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillmar {

MethodTile::MethodTile(AppIcon icon, const QString &title, const QString &subtitle, std::function<void()> action,
                       QWidget *parent)
    : QWidget(parent)
{
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new IconChip(new IconView(icon, 20, &AppColors::accent), 42, 12), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(new StyledText(title, TextStyle{.size = 14.5, .weight = 600, .colour = &AppColors::text1}));
    texts->addWidget(new StyledText(subtitle, TextStyle{.size = 12.5, .lineHeight = 1.4, .colour = &AppColors::text3}));
    // The stretch of 1 gives the texts the spare width, which holds the chevron at the right edge.
    row->addLayout(texts, 1);
    row->addWidget(new IconView(AppIcon::chevronRight, 18, &AppColors::text4), 0, Qt::AlignVCenter);

    auto *card = new QCard(body, {.padding = QMargins(16, 16, 14, 16), .radius = 18, .onTap = std::move(action)});
    // The name goes on the card, not the tile, because the card is what gets activated.
    card->setAccessibleName(title);
    auto *own = new QVBoxLayout(this);
    own->setContentsMargins(0, 0, 0, 0);
    own->addWidget(card);
}

} // namespace quillmar
