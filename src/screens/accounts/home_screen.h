#pragma once

#include <QCoroTask>
#include <QHash>
#include <QWidget>

class QStackedLayout;
class QVBoxLayout;

namespace quillmar {

class AccountList;
class EmptyAccountsView;
class IconButton;
class LoadingSkeleton;
class NoticeBanner;
class PullToRefresh;
class ScreenContext;
class StyledText;
class TextLink;
struct AccountRef;

// The Home tab: the person's accounts on every enrolled server, with a search, a reorder mode,
// notices of sign-outs and new devices, and the ways to add an account or open one. Built once;
// model changes update it in place.
class HomeScreen : public QWidget {
    Q_OBJECT

public:
    explicit HomeScreen(ScreenContext &context, QWidget *parent = nullptr);
    ~HomeScreen() override;

    AccountList *list() const { return m_list; }
    bool skeletonShown() const;
    bool emptyViewShown() const;
    EmptyAccountsView *emptyView() const { return m_empty; }
    PullToRefresh &emptyPullToRefresh() const { return *m_emptyPull; }
    // The owner line's text; empty while it is hidden.
    QString ownerLine() const;
    // The notices shown, top to bottom.
    QList<NoticeBanner *> banners() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void rebuildSignedOut();
    void rebuildAlert();
    void openAccount(const AccountRef &ref);
    void openAdd();
    void openAlertDevices();
    QCoro::Task<> openMenu();
    QCoro::Task<> reload();
    void refreshShown();

    ScreenContext &m_context;
    IconButton *m_add;
    IconButton *m_more;
    TextLink *m_done;
    QWidget *m_doneBox = nullptr;   // holds "Done" in the header buttons' place
    QWidget *m_owner;
    StyledText *m_ownerText;
    QWidget *m_errorBox;
    NoticeBanner *m_error;
    QVBoxLayout *m_signedOut;
    QHash<QString, QWidget *> m_signedOutOf;   // by label
    QWidget *m_alertBox;
    NoticeBanner *m_alert;
    QStackedLayout *m_content;
    QWidget *m_skeletonPage;
    QWidget *m_emptyPage;
    QWidget *m_emptyGap;
    EmptyAccountsView *m_empty;
    PullToRefresh *m_emptyPull;
    AccountList *m_list;
};

} // namespace quillmar
