#pragma once

#include <QWidget>

#include <functional>

namespace quillmar {

class QButton;

// What the Home tab shows once it knows there are no accounts: a badge, a short explanation and
// the way to add the first account.
class EmptyAccountsView : public QWidget {
    Q_OBJECT

public:
    explicit EmptyAccountsView(std::function<void()> onAdd, QWidget *parent = nullptr);

    QButton *addButton() const { return m_add; }

private:
    QButton *m_add;
};

} // namespace quillmar
