#pragma once

#include "api/enrollment_details.h"
#include "enrollment/invite_payload.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <optional>

namespace quillmar {

class EnrollmentProgressBar;
class EnrollmentStepRow;
class QButton;
class ScreenContext;
class StyledText;

// Enrolls this computer with a confirmed invite and shows the four steps as they pass; while it
// runs the route cannot be popped. Success leads on to the enrolled screen.
class RegisteringScreen : public QWidget {
    Q_OBJECT

public:
    RegisteringScreen(ScreenContext &context, InvitePayload invite, EnrollmentDetails details,
                      QWidget *parent = nullptr);

    int stepIndex() const { return m_stepIndex; }
    bool finished() const { return m_finished; }
    const std::optional<QString> &error() const { return m_error; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> run();
    void refresh();

    ScreenContext &m_context;
    InvitePayload m_invite;
    EnrollmentDetails m_details;
    int m_stepIndex = 0;
    bool m_finished = false;
    std::optional<QString> m_error;
    bool m_started = false;

    StyledText *m_title;
    StyledText *m_subtitle;
    QList<EnrollmentStepRow *> m_rows;
    QWidget *m_errorRow;
    StyledText *m_errorText;
    EnrollmentProgressBar *m_bar;
    QButton *m_retry;
    QButton *m_cancel;
};

} // namespace quillmar
