#pragma once

#include <QList>
#include <QWidget>

namespace quillmar {

class ChallengeModel;
class DetailRow;
class IconView;
class Monogram;
class PulseRing;
class PushCountdown;
class QButton;
class RiskBadge;
class StyledText;

// The open request, ready to be answered: who asks, for what, from where, how risky it looks,
// the countdown to its expiry and the answer buttons. Built once per request; each
// notification of the model updates it in place.
class PushRequestView : public QWidget {
    Q_OBJECT

public:
    explicit PushRequestView(ChallengeModel &model, QWidget *parent = nullptr);

    // Takes the model's state; changes only what differs.
    void sync();

    // What the rows show; an empty text for a row that is left out.
    QString organisation() const;
    QString monogramLetter() const;
    QString kindLine() const;
    QString queueCounter() const;
    QString title() const;
    QString resourceLine() const;
    QString detail(const QString &label) const;
    QString reasons() const;
    QString errorText() const;

    PushCountdown *countdown() const { return m_countdown; }
    PulseRing *pulse() const { return m_pulse; }
    RiskBadge *riskBadge() const { return m_risk; }
    const QList<QButton *> &numberButtons() const { return m_numbers; }
    // Null when the request uses number matching (deny is then the long button).
    QButton *approveButton() const { return m_approve; }
    QButton *denyButton() const { return m_deny; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildDetails();
    QWidget *buildAnswers();
    void placePulse();
    void answer(bool approved, std::optional<qint64> number);

    ChallengeModel &m_model;
    Monogram *m_monogram;
    StyledText *m_organisation;
    StyledText *m_kind;
    StyledText *m_queue;
    PushCountdown *m_countdown;
    PulseRing *m_pulse;
    StyledText *m_title;
    StyledText *m_resource;
    QList<DetailRow *> m_details;   // User, Location, From
    RiskBadge *m_risk;
    StyledText *m_reasons;
    QWidget *m_errorRow;
    StyledText *m_error;
    QList<QButton *> m_numbers;
    QButton *m_approve = nullptr;
    QButton *m_deny = nullptr;
};

} // namespace quillmar
