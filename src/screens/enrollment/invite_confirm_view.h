#pragma once

#include "api/enrollment_details.h"
#include "enrollment/invite_payload.h"

#include <QWidget>

namespace quillmar {

// The invite the server accepted, for the person to confirm before this computer enrolls.
class InviteConfirmView : public QWidget {
    Q_OBJECT

public:
    InviteConfirmView(const InvitePayload &invite, const EnrollmentDetails &details, QWidget *parent = nullptr);

    // The organisation name shown: the server's, else the link's, else "your organization".
    static QString orgNameOf(const InvitePayload &invite, const EnrollmentDetails &details);
    // The first character of the name, upper-cased; "?" for none.
    static QString monogramLetter(const QString &name);

private:
    void enroll();

    InvitePayload m_invite;
    EnrollmentDetails m_details;
};

} // namespace quillmar
