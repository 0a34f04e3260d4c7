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
// The row below an inset divider, so that the two show and hide together.
QWidget *dividedLine(QWidget *row);
// The rounded card around a group of rows.
QCardOptions settingsCardOptions();

} // namespace quillmar
