#pragma once

#include "api/server_enums.h"

#include <QWidget>

namespace quillmar {

// Why an invite cannot be used: an orb and heading for the reason, the message under it, and
// the way back to the start.
class InviteProblemView : public QWidget {
    Q_OBJECT

public:
    InviteProblemView(const QString &message, InviteReason reason, QWidget *parent = nullptr);
};

} // namespace quillmar
