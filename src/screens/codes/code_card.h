#pragma once

#include "widgets/q_card.h"

#include <memory>

namespace quillmar {

class CountdownRing;
class SourcedTimer;
class StyledText;
class TimerSource;
struct TotpAccount;

// One entry of the codes list with its code of the moment and the seconds it has left. A long
// press (or the context menu) anywhere on it asks for the entry's actions.
class CodeCard : public QCard {
    Q_OBJECT

public:
    static constexpr int longPressMs = 500;
    static constexpr int warningSeconds = 5;

    explicit CodeCard(TimerSource &timers, QWidget *parent = nullptr);
    ~CodeCard() override;

    // Shows `entry` with `code` (unformatted) and `remaining` seconds of its period.
    void show(const TotpAccount &entry, const QString &code, int remaining);

    QString shownCode() const;
    QColor shownCodeColour() const;
    bool isWarning() const { return m_warning; }
    CountdownRing *ring() const { return m_ring; }

signals:
    void copyRequested();
    void actionsRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void watch(QWidget *widget);

    StyledText *m_title;
    StyledText *m_account;
    CountdownRing *m_ring;
    StyledText *m_seconds;
    QWidget *m_code;
    std::unique_ptr<SourcedTimer> m_longPress;
    bool m_longPressed = false;
    bool m_warning = false;
};

} // namespace quillmar
