#pragma once

#include "state/deployment.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <set>

class QVBoxLayout;

namespace quillmar {

class AboutCard;
class DeploymentCard;
class InfoBanner;
class ScreenContext;
class SecurityCard;
class StyledText;
class ThemeSegments;

// The fourth tab: the theme, the app lock, one card per organisation server and the program's
// details, ending with signing out of everything.
class SettingsScreen : public QWidget {
    Q_OBJECT

public:
    explicit SettingsScreen(ScreenContext &context, QWidget *parent = nullptr);
    ~SettingsScreen() override;

    // The key of the organisation action now running: the deployment id and "#push", "#bio",
    // "#test", "#name" or "#unenroll".
    const std::optional<QString> &busyKey() const { return m_busyKey; }

    ThemeSegments *themeSegments() const { return m_themeSegments; }
    QString themeLine() const;
    SecurityCard *securityCard() const { return m_security; }
    // The notice that the push channel is missing, or empty.
    QString notificationsBanner() const;
    // In the registry's order.
    QList<DeploymentCard *> deploymentCards() const;
    DeploymentCard *card(const QString &deploymentId) const;
    bool showsNoOrganizations() const;
    AboutCard *aboutCard() const { return m_about; }
    QString footer() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    using Action = std::function<QCoro::Task<>()>;

    void rebuild();
    void rebuildCards();
    void orderTabStops();
    DeploymentCard *makeCard(const QString &deploymentId);
    std::optional<Deployment> deployment(const QString &deploymentId) const;
    QString serverClockText() const;

    // Marks the action of `key` busy; answers the ticket that alone clears this mark.
    quint64 markBusy(QString key);
    void clearBusy(quint64 ticket);
    QString pushBannerText() const;
    void start(QCoro::Task<> task);
    QCoro::Task<> run(QString key, Action action);
    QCoro::Task<> switchPush(QString deploymentId, bool enabled);
    QCoro::Task<> enableBiometricKey(QString deploymentId);
    QCoro::Task<> rename(QString deploymentId);
    void openDevices(const QString &deploymentId);
    QCoro::Task<> sendTest(QString deploymentId);
    QCoro::Task<> remove(QString deploymentId);
    QCoro::Task<> signOutOfEverything();
    void showWelcome();

    ScreenContext &m_context;
    std::optional<QString> m_busyKey;
    quint64 m_busyTicket = 0;
    // Deployments whose test notification is out: one at a time each.
    std::set<QString> m_testing;
    bool m_signingOut = false;

    QWidget *m_content;
    ThemeSegments *m_themeSegments;
    StyledText *m_themeLine;
    SecurityCard *m_security;
    InfoBanner *m_pushBanner;
    QWidget *m_noOrganizations;
    QWidget *m_cardsBox;
    QVBoxLayout *m_cardsLayout;
    std::map<QString, DeploymentCard *> m_cards;
    AboutCard *m_about;
    StyledText *m_footer;
};

} // namespace quillmar
