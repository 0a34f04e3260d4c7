#pragma once

#include "theme/app_icon.h"

#include <QString>

#include <functional>

namespace quillmar {

class QCard;

// A choice of the add sheet: an icon chip, a bold title over a description, and a chevron.
QCard *makeMethodTile(AppIcon icon, const QString &title, const QString &description, std::function<void()> onTap);

// A choice of the actions sheet: an icon and a label, both in the danger colour when `danger`.
QCard *makeActionTile(AppIcon icon, const QString &label, bool danger, std::function<void()> onTap);

} // namespace quillmar
