#pragma once

#include "theme/app_icon.h"
#include "widgets/q_card.h"

class QWidget;

namespace quillmar {

// The pieces the settings screen's cards are made of.

// An icon in the accent colour on a small accent-tinted chip, for a row's start.
QWidget *settingsChip(AppIcon icon);
QWidget *settingsChip(QWidget *icon);
// The muted chevron of a row that leads somewhere.
QWidget *chevron();
// Lets a row take the height its wrapped subtitle needs: a setting row's fixed height is its
// one-line size hint otherwise, which cuts a subtitle that wraps. Answers the row.
QWidget *fitted(QWidget *row);
// The row below an inset divider, so that the two show and hide together.
QWidget *dividedLine(QWidget *row);
// Lays the card out again after its texts changed: a subtitle that wraps to a new number of
// lines changes only the height for a width, which Qt's layouts keep cached otherwise.
void relayout(QWidget *card);
// The rounded card around a group of rows.
QCardOptions settingsCardOptions();

} // namespace quillmar
