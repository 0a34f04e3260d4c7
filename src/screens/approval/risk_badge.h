#pragma once

#include "api/server_enums.h"
#include "theme/color_ref.h"
#include "widgets/text_block.h"

#include <QWidget>

namespace quillmar {

// A pill with a dot and the risk level's word in the level's colour, on the level's tint.
class RiskBadge : public QWidget {
    Q_OBJECT

public:
    explicit RiskBadge(ChallengeRisk risk, QWidget *parent = nullptr);

    void setRisk(ChallengeRisk risk);
    QString word() const { return m_word.text(); }
    QColor colour() const;
    QColor tint() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TextBlock m_word;
    ColorRef m_colour = &AppColors::text3;
    ColorRef m_tint = &AppColors::border;
};

} // namespace quillmar
