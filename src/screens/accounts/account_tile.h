#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace quillmar {

class IconView;
class Monogram;
class PushBadge;
class QCard;
class StyledText;
struct LinkedAccount;

// One account on the home screen: its monogram, title and subtitle with the kind of identity,
// and at its end either its state (a broken deployment, push approvals) or, while the list is
// being reordered, the handle that drags it.
class AccountTile : public QWidget {
    Q_OBJECT

public:
    struct State {
        bool editing = false;      // the reorder mode is on
        bool canReorder = false;   // and the handle may start a drag
    };

    explicit AccountTile(std::function<void()> onOpen, QWidget *parent = nullptr);

    void update(const LinkedAccount &account, const QColor &avatar, State state);

    QString title() const;
    QString subtitle() const;
    // The kind chip's text; empty when it is hidden.
    QString kindLabel() const;
    QCard *card() const { return m_card; }
    IconView *handle() const { return m_handle; }
    IconView *errorIcon() const { return m_error; }
    PushBadge *pushBadge() const { return m_push; }
    IconView *chevron() const { return m_chevron; }

private:
    std::function<void()> m_onOpen;
    QCard *m_card;
    Monogram *m_monogram;
    StyledText *m_title;
    StyledText *m_subtitle;
    StyledText *m_kind;
    QWidget *m_kindChip;
    IconView *m_handle;
    IconView *m_error;
    PushBadge *m_push;
    QWidget *m_pushGap;
    IconView *m_chevron;
};

} // namespace quillmar
