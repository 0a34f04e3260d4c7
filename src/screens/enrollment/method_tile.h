#pragma once

#include "theme/app_icon.h"

#include <QWidget>

#include <functional>

namespace quillmar {

// One way to add an account: a tappable card with an icon chip, a title over a subtitle, and a
// chevron.
class MethodTile : public QWidget {
    Q_OBJECT

public:
    MethodTile(AppIcon icon, const QString &title, const QString &subtitle, std::function<void()> action,
               QWidget *parent = nullptr);
};

} // namespace quillmar
