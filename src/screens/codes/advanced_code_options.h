#pragma once

#include "codes/otp_algorithm.h"

#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace quillmar {

class SegmentedChoice;

// The advanced settings of a typed key: a header that shows them in one line and opens or
// closes (animated over 200 ms) a card with the algorithm, digits and period choices.
class AdvancedCodeOptions : public QWidget {
    Q_OBJECT

public:
    static constexpr int revealMs = 200;

    struct Actions {
        std::function<void()> toggle;
        std::function<void(OtpAlgorithm)> algorithm;
        std::function<void(int)> digits;
        std::function<void(int)> period;
    };

    explicit AdvancedCodeOptions(Actions actions, QWidget *parent = nullptr);

    void show(OtpAlgorithm algorithm, int digits, int period, bool open);

    QString summary() const { return m_summary; }
    bool isOpen() const { return m_open; }
    SegmentedChoice *algorithmChoice() const { return m_algorithm; }
    SegmentedChoice *digitsChoice() const { return m_digits; }
    SegmentedChoice *periodChoice() const { return m_period; }

private:
    void reveal(qreal fraction);

    QWidget *m_header;
    QWidget *m_clip;
    QWidget *m_body;
    SegmentedChoice *m_algorithm;
    SegmentedChoice *m_digits;
    SegmentedChoice *m_period;
    QString m_summary;
    bool m_open = false;
    qreal m_revealed = 0;
    QVariantAnimation m_animation;
};

} // namespace quillmar
