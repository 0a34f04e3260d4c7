#pragma once

#include "platform/protected_storage.h"

#include <QWidget>

namespace quillmar {

class InfoBanner;
class ScreenContext;

// Tells the person that the saved data could not be read, which files and what becomes of
// them, and lets them go on: a file they may not read is left as it is until they try again;
// a damaged store is kept aside, and the program starts fresh, only once they choose to.
class StoreNoticeScreen : public QWidget {
    Q_OBJECT

public:
    StoreNoticeScreen(ScreenContext &context, platform::StoreCheck problem, QWidget *parent = nullptr);

    const platform::StoreCheck &problem() const { return m_problem; }
    // Shown when the damaged files could not be moved aside.
    InfoBanner *moveFailure() const { return m_moveFailure; }

private:
    void startFresh();
    void startAgain();

    ScreenContext &m_context;
    platform::StoreCheck m_problem;
    InfoBanner *m_moveFailure;
};

} // namespace quillmar
