#pragma once

#include "enrollment/sign_in_step.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace quillmar {

class AppSignIn;
class InfoBanner;
class LabelledField;
class QButton;
class ScreenContext;
class SourcedTimer;
class Spinner;
class StyledText;

// Enrolls this computer by e-mail and password, through every check the server asks for:
// approval on another phone, an e-mailed code, an administrator's approval, or signing out a
// device at the limit. It also finishes a browser sign-in, given its flow and first step.
class SignInScreen : public QWidget {
    Q_OBJECT

public:
    enum class Phase { form, pickOrg, approveOnPhone, emailCode, adminApproval, atLimit, enrolling };

    // Both or neither: a flow without a step starts with the form.
    SignInScreen(ScreenContext &context, std::shared_ptr<AppSignIn> flow = nullptr,
                 std::optional<SignInStep> step = std::nullopt, QWidget *parent = nullptr);
    ~SignInScreen() override;

    // Whole units truncated toward zero: "3d ago", "5m ago" (under an hour), "2h ago".
    static QString ago(const QDateTime &moment, const QDateTime &now);

    Phase phase() const { return m_phase; }
    bool busy() const { return m_busy; }
    bool polling() const { return m_polling; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &notice() const { return m_notice; }
    LabelledField *serverField() const { return m_serverField; }
    LabelledField *emailField() const { return m_emailField; }
    LabelledField *passwordField() const { return m_passwordField; }
    LabelledField *codeField() const { return m_codeField; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    using Action = std::function<QCoro::Task<>()>;

    // Runs a user action: busy while it runs, its failure shown. Ignored while another runs;
    // waits for a poll in flight, so that two steps never share one login ticket.
    void guard(Action action);
    QCoro::Task<> runGuarded(Action action);
    QCoro::Task<> apply(SignInStep step);
    void startPolling(std::chrono::milliseconds interval);
    void stopPolling();
    QCoro::Task<> pollOnce();
    QCoro::Task<> finish(SignInToken token);
    void toForm();

    QCoro::Task<> submitForm();
    QCoro::Task<> signInWith(SignInOrg org);
    QCoro::Task<> forgotPassword();
    QCoro::Task<> sendCode(bool announce);
    QCoro::Task<> verifyCode();
    QCoro::Task<> removeDevice(qint64 deviceId);
    std::shared_ptr<AppSignIn> flowFor(const QString &baseUrl);

    bool formValid() const;
    bool codeValid() const;
    QString shownEmail() const;
    void setPhase(Phase phase);
    void refresh();
    void rebuildOrgs();
    void rebuildDevices();

    ScreenContext &m_context;
    std::shared_ptr<AppSignIn> m_flow;
    const bool m_fromBrowser;
    std::optional<SignInStep> m_initialStep;
    Phase m_phase = Phase::form;
    QList<SignInOrg> m_orgs;
    QList<SignInDevice> m_devices;
    std::optional<QString> m_error;
    std::optional<QString> m_notice;
    bool m_busy = false;
    bool m_polling = false;
    bool m_started = false;
    std::unique_ptr<SourcedTimer> m_pollTimer;
    Action m_afterPoll;
    QSet<QString> m_cleartextAgreed;   // plain-http servers the person agreed to here

    StyledText *m_headline;
    StyledText *m_body;
    QList<QWidget *> m_phaseViews;
    LabelledField *m_serverField;
    LabelledField *m_emailField;
    LabelledField *m_passwordField;
    LabelledField *m_codeField;
    QVBoxLayout *m_orgCards;
    QVBoxLayout *m_deviceCards;
    QList<QButton *> m_signOutButtons;
    QButton *m_noPhone;
    InfoBanner *m_errorBanner;
    InfoBanner *m_noticeBanner;
    QButton *m_continue;
    QButton *m_verify;
    Spinner *m_busySpinner;
};

} // namespace quillmar
