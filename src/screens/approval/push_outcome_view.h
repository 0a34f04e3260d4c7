#pragma once

#include "screens/approval/push_outcome.h"

#include <QWidget>

#include <functional>

namespace quillmar {

class QButton;
class StatusOrb;
class StyledText;

// The end of a request: an orb with the outcome's icon, its title and message, and one button
// that puts the request away.
class PushOutcomeView : public QWidget {
    Q_OBJECT

public:
    PushOutcomeView(const PushOutcome &outcome, std::function<void()> onButton, QWidget *parent = nullptr);

    const PushOutcome &outcome() const { return m_outcome; }
    QString shownTitle() const;
    QString shownMessage() const;
    QButton *button() const { return m_button; }
    StatusOrb *orb() const { return m_orb; }

private:
    PushOutcome m_outcome;
    StatusOrb *m_orb;
    StyledText *m_title;
    StyledText *m_message;
    QButton *m_button;
};

} // namespace quillmar
