#pragma once

#include <QWidget>

namespace quillmar {

// The home screen's menu: "Reorder" and "Refresh" in one group, "Cancel" in another. Answers
// "edit", "refresh" or "cancel" by popping its route.
class HomeActionSheet : public QWidget {
    Q_OBJECT

public:
    explicit HomeActionSheet(QWidget *parent = nullptr);

private:
    void answer(const QString &value);
};

} // namespace quillmar
