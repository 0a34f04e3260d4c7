#pragma once

#include "theme/app_icon.h"
#include "theme/color_ref.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QWidget>

#include <memory>
#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace quillmar {

class ScreenContext;
class SourcedTimer;
struct TotpAccount;

// The Codes tab: every one-time-code entry with its code and countdown, copying, and the
// sheets that add, rename and remove entries. Codes are recomputed twice a second in place.
class CodesScreen : public QWidget {
    Q_OBJECT

public:
    static constexpr int tickMs = 500;

    explicit CodesScreen(ScreenContext &context, QWidget *parent = nullptr);
    ~CodesScreen() override;

private:
    void tick();
    void showState();
    void showEntries();
    void retire(QWidget *card);
    QWidget *cardFor(const TotpAccount &entry, const std::optional<QString> &code);
    std::optional<TotpAccount> entry(const QString &id) const;

    QCoro::Task<> add();
    QCoro::Task<> openActions(QString id);
    void copy(const QString &id);
    void toast(const QString &text, AppIcon icon, ColorRef colour);

    ScreenContext &m_context;
    QDateTime m_now;
    std::unique_ptr<SourcedTimer> m_ticker;
    QStackedWidget *m_pages;
    QWidget *m_list;
    QVBoxLayout *m_cards;
    QHash<QString, QWidget *> m_cardOf;   // by entry id
};

} // namespace quillmar
