#pragma once

#include "theme/app_icon.h"

#include <QString>
#include <QWidget>

#include <optional>

class QKeyEvent;

namespace quillmar {

class PinBoxes;
class QButton;
class StyledText;

// The biometric button of a pad: its icon and the name after "Use ".
struct BiometricOffer {
    AppIcon icon = AppIcon::fingerprint;
    QString label = QStringLiteral("biometrics");
};

// Six boxes that take a PIN from the keyboard (main row or keypad; there are no digit keys on
// screen), a line under them and, when offered, a biometric button. The typed digits stay
// until the owner clears them.
class PinPad : public QWidget {
    Q_OBJECT

public:
    static constexpr int length = 6;

    explicit PinPad(QWidget *parent = nullptr);
    ~PinPad() override;

    // Shown under the boxes in the danger colour, which outlines every box too.
    void setErrorText(const std::optional<QString> &text);
    const std::optional<QString> &errorText() const { return m_errorText; }
    // Digits are taken only while enabled; the pad keeps its focus either way.
    void setDigitsEnabled(bool enabled);
    bool digitsEnabled() const { return m_digitsEnabled; }
    // The biometric button exists only while there is an offer.
    void setBiometricOffer(const std::optional<BiometricOffer> &offer);
    QButton *biometricButton() const { return m_biometric; }

    void clear();
    int typedCount() const { return int(m_digits.size()); }
    // The line under the boxes.
    QString lineText() const;
    // The focusable row of boxes.
    QWidget *boxes() const;

    // Whether the pad took the key (a digit or Backspace); other keys go on.
    bool handleKey(QKeyEvent *event);

signals:
    void completed(const QString &pin);
    void biometricRequested();

private:
    friend class PinBoxes;
    void refresh();

    PinBoxes *m_boxes;
    StyledText *m_line;
    QButton *m_biometric = nullptr;
    QString m_digits;
    std::optional<QString> m_errorText;
    bool m_digitsEnabled = true;
};

} // namespace quillmar
