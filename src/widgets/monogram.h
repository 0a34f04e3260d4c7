#pragma once

#include "theme/color_ref.h"
#include "widgets/text_block.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace quillmar {

// A gradient as a function of the current colour set, such as &AppColors::accentGradientDiagonal.
using GradientRef = std::function<AppGradient(const AppColors &)>;

struct MonogramOptions {
    std::optional<ColorRef> fill{};     // none: `accent`
    GradientRef gradient{};             // when given, the fill is ignored
    std::optional<qreal> fontSize{};    // none: 0.36 times the side
};

// A square tile with one letter in white.
class Monogram : public QWidget {
    Q_OBJECT

public:
    Monogram(const QString &letter, qreal side, qreal radius, MonogramOptions options = {}, QWidget *parent = nullptr);

    QString letter() const { return m_letter.text(); }
    void setLetter(const QString &letter);
    void setFill(std::optional<ColorRef> fill);
    qreal fontSize() const { return m_letter.style().size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TextBlock m_letter;
    qreal m_radius;
    MonogramOptions m_options;
};

} // namespace quillmar
