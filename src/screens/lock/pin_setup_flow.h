#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace quillmar {

class PinPad;
class QButton;
class ScreenContext;
class StyledText;

struct PinSetupOptions {
    QString title;
    QString subtitle;
    bool offerBiometric = false;
    std::function<void()> onDone;
    std::function<void()> onSkip;   // empty: no "Not now" while choosing the PIN
};

// Choosing a PIN, typing it again and, where the computer offers it, turning on biometric
// unlock. Storing the PIN unlocks the app.
class PinSetupFlow : public QWidget {
    Q_OBJECT

public:
    enum class Step { create, confirm, biometric };

    PinSetupFlow(ScreenContext &context, PinSetupOptions options, QWidget *parent = nullptr);

    // All six digits the same, or a run up or down the digits.
    static bool isTooEasy(const QString &pin);

    Step step() const { return m_step; }
    PinPad *pad() const { return m_pad; }
    QString title() const;

private:
    QCoro::Task<> entered(QString pin);
    QCoro::Task<> enableBiometric();
    void showStep(Step step);
    void setBusy(bool busy);
    QWidget *buildBiometricPage();

    ScreenContext &m_context;
    PinSetupOptions m_options;
    Step m_step = Step::create;
    std::optional<QString> m_firstPin;
    bool m_busy = false;

    QStackedLayout *m_pages;
    StyledText *m_title;
    StyledText *m_subtitle;
    PinPad *m_pad;
    QWidget *m_biometricPage = nullptr;
    QButton *m_useBiometric = nullptr;
};

} // namespace quillmar
