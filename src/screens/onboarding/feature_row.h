#pragma once

#include "theme/app_icon.h"

#include <QWidget>

namespace quillmar {

// One promise of the welcome screen: an icon in a chip, a title and a line under it.
class FeatureRow : public QWidget {
    Q_OBJECT

public:
    FeatureRow(AppIcon icon, const QString &title, const QString &line, QWidget *parent = nullptr);
};

} // namespace quillmar
