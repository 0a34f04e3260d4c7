#pragma once

#include "widgets/q_card.h"

namespace quillmar {

class StyledText;
struct TotpAccount;

// An entry whose stored key no longer decodes: its name and a warning, with only its actions.
class UnreadableCodeCard : public QCard {
    Q_OBJECT

public:
    explicit UnreadableCodeCard(QWidget *parent = nullptr);

    void show(const TotpAccount &entry);

signals:
    void actionsRequested();

private:
    StyledText *m_title;
};

} // namespace quillmar
