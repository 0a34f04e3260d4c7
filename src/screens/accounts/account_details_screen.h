/*
 * Declares a screen that stores the reference of its account, not the account itself, and keeps
 * pointers to the widgets built by the constructor so that rebuild() can refill them and the
 * accessors can hand them out.
 */
#pragma once

#include "models/account_field.h"
#include "models/pending_mutation.h"
#include "state/account_ref.h"

#include <QCoroTask>
#include <QWidget>

class QStackedLayout;

namespace quillmar {

class ActionRow;
class InfoBanner;
class Monogram;
class QButton;
class RowGroup;
class ScreenContext;
class SettingRow;
class StyledText;
class ToggleRow;

// One of the person's accounts: its push approvals and verification requirement, its server,
// and renaming and removing it. It shows the model's current view of the account.
class AccountDetailsScreen : public QWidget {
    Q_OBJECT

public:
    AccountDetailsScreen(ScreenContext &context, AccountRef ref, QWidget *parent = nullptr);

    const AccountRef &ref() const { return m_ref; }
    ToggleRow *pushRow() const { return m_pushRow; }
    ToggleRow *verificationRow() const { return m_verificationRow; }
    InfoBanner *verificationBanner() const { return m_verificationBanner; }
    bool showsRemoved() const;
    ActionRow *removeRow() const { return m_removeRow; }

private:
    void rebuild();
    void edit(AccountField field, AccountFieldValue value);
    QCoro::Task<> rename();
    QCoro::Task<> remove();

    // Held by reference, so the context must outlive the screen.
    ScreenContext &m_context;
    AccountRef m_ref;

    // From here on the pointers own nothing: the widgets belong to the screen's tree of Qt parents
    // and are deleted with it, so a pointer taken from an accessor is valid only as long as the
    // screen.
    QStackedLayout *m_states;
    QWidget *m_removed;
    QWidget *m_details;
    Monogram *m_monogram;
    StyledText *m_title;
    StyledText *m_email;
    StyledText *m_identity;
    ToggleRow *m_pushRow;
    RowGroup *m_verificationGroup;
    ToggleRow *m_verificationRow;
    QWidget *m_verificationBannerBox;
    InfoBanner *m_verificationBanner;
    SettingRow *m_serverRow;
    ActionRow *m_removeRow;
};

} // namespace quillmar
