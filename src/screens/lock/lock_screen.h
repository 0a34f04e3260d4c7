#pragma once

#include "widgets/navigator.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QStackedLayout;

namespace quillmar {

class InfoBanner;
class PinPad;
class PinSetupFlow;
class QButton;
class ScreenContext;
class SourcedTimer;
class StyledText;

// What the lock gate shows while the app is locked: the PIN pad, Windows Hello where it is on,
// and for a forgotten PIN a new PIN after Windows Hello or signing the computer out of
// everything. The keyboard focus does not leave it. Its alerts open on a navigator of its own,
// above the routes it covers.
class LockScreen : public QWidget {
    Q_OBJECT

public:
    enum class View { pin, forgot, newPin };
    // Makes the navigator's first route, which a sign-out starts over from.
    using FirstRoute = std::function<std::unique_ptr<QWidget>()>;

    LockScreen(ScreenContext &context, Navigator *navigator, FirstRoute firstRoute, QWidget *parent = nullptr);
    ~LockScreen() override;

    View view() const { return m_view; }
    PinPad *pad() const { return m_pad; }
    PinSetupFlow *newPinFlow() const { return m_newPin; }
    const std::optional<QString> &message() const { return m_message; }
    bool busy() const { return m_busy; }
    QButton *forgotBiometricButton() const { return m_forgotBiometric; }
    QButton *signOutButton() const { return m_signOut; }
    InfoBanner *signOutFailure() const { return m_signOutFailure; }
    QString forgotText() const;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QWidget *buildPinView();
    QWidget *buildForgotView();
    void showView(View view);
    void refresh();
    void setMessage(std::optional<QString> message);
    bool biometricOffered() const;
    void offerBiometricOnce();
    // The control of the current view that holds the focus.
    QWidget *focusTarget() const;
    void keepFocus(QWidget *now);

    QCoro::Task<> submit(QString pin);
    void showWait();
    QCoro::Task<bool> askBiometric(QString reason);
    QCoro::Task<> biometric();
    QCoro::Task<> forgotWithBiometric();
    QCoro::Task<> signOutComputer();

    ScreenContext &m_context;
    QPointer<Navigator> m_navigator;
    FirstRoute m_firstRoute;

    View m_view = View::pin;
    std::optional<QString> m_message;
    bool m_busy = false;
    bool m_promptInFlight = false;
    bool m_focusClaimQueued = false;
    std::unique_ptr<SourcedTimer> m_waitTimer;
    std::unique_ptr<SourcedTimer> m_offerTimer;

    Navigator *m_overlays;
    QStackedLayout *m_views;
    QWidget *m_pinView;
    QWidget *m_forgotView;
    QWidget *m_newPinView = nullptr;
    PinPad *m_pad;
    StyledText *m_forgotText = nullptr;
    QButton *m_forgotBiometric = nullptr;
    QButton *m_signOut = nullptr;
    QButton *m_back = nullptr;
    InfoBanner *m_signOutFailure = nullptr;
    PinSetupFlow *m_newPin = nullptr;
};

} // namespace quillmar
