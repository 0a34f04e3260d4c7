#pragma once

#include "api/enrollment_details.h"
#include "api/server_enums.h"
#include "enrollment/invite_payload.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace quillmar {

class ScreenContext;

// Checks an invite with its server and asks the person to confirm it; an invite that cannot
// be used is explained, with a way back.
class InviteScreen : public QWidget {
    Q_OBJECT

public:
    InviteScreen(ScreenContext &context, InvitePayload invite, QWidget *parent = nullptr);

    const InvitePayload &invite() const { return m_invite; }
    const std::optional<QString> &error() const { return m_error; }
    InviteReason reason() const { return m_reason; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> load();
    void showView(QWidget *view);

    ScreenContext &m_context;
    InvitePayload m_invite;
    std::optional<InvitePayload> m_inspectedInvite;
    std::optional<EnrollmentDetails> m_details;
    std::optional<QString> m_error;
    InviteReason m_reason = InviteReason::ok;
    bool m_loadQueued = false;
    QVBoxLayout *m_body;
    QWidget *m_view = nullptr;
};

} // namespace quillmar
