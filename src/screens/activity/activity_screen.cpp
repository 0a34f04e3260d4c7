/*
 * Builds one scrolling column for the approval history and keeps it in step with a model that the
 * screen holds by reference. The model's changed signal leads to showModel, which updates the
 * chips, banner, placeholders and spinners, has showRows match the row widgets to the model's
 * groups, and ends by asking maybeLoadMore whether another page is due. Input runs the other way:
 * chip taps, wheel pulls, the banner's retry and scrolling start model coroutines through run, and
 * the screen picks up the outcome from the model's state at the next signal.
 */
#include "screens/activity/activity_screen.h"

#include "app/screen_context.h"
#include "models/activity_model.h"
#include "screens/activity/activity_banner.h"
#include "screens/activity/activity_filter_chip.h"
#include "screens/activity/activity_status_look.h"
#include "screens/activity/activity_tile.h"
#include "screens/screens_log.h"
#include "widgets/aligned_box.h"
#include "widgets/app_background.h"
#include "widgets/outside_text.h"
#include "widgets/section_label.h"
#include "widgets/shimmer_box.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"
#include "widgets/thin_scroll_bar.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace quillmar {

namespace {

// Shared by the skeleton and the real content, so the placeholder blocks line up with the rows
// that replace them.
constexpr int sideMargin = 20;

QWidget *skeleton()
{
    auto *blocks = new QWidget;
    auto *column = new QVBoxLayout(blocks);
    column->setContentsMargins(sideMargin, 8, sideMargin, 0);
    column->setSpacing(10);
    for (int i = 0; i < 4; ++i)
        column->addWidget(new ShimmerBox(std::nullopt, 62, 16));
    return blocks;
}

} // namespace

// The model must outlive this screen, which keeps only a reference to it.
ActivityScreen::ActivityScreen(ScreenContext &context, QWidget *parent)
    : QWidget(parent), m_model(context.activity()), m_scroll(new QScrollArea), m_pullIndicator(new Spinner(22, 2.5)),
      m_banner(new ActivityBanner([this] { run(m_model.refresh(), "retry"); })), m_skeleton(skeleton()),
      m_empty(new StyledText(QString(), TextRole::bodyMedium)), m_rows(new QVBoxLayout), m_loadingMore(new Spinner(18, 2))
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 96);   // the last tile scrolls clear of the edge
    column->setSpacing(0);

    // Later code shows and hides this box through the spinner's parentWidget(), so the top margin
    // disappears together with the spinner.
    auto *pull = alignedBox(m_pullIndicator, Qt::AlignHCenter);
    pull->setContentsMargins(0, 12, 0, 0);
    pull->hide();
    column->addWidget(pull);
    auto *title = new StyledText(QStringLiteral("Activity"), TextRole::titleLarge);
    title->setContentsMargins(sideMargin, 22, sideMargin, 14);
    column->addWidget(title);

    auto *chips = new QHBoxLayout;
    chips->setContentsMargins(sideMargin, 0, sideMargin, 16);
    chips->setSpacing(8);
    // An empty optional stands for no filter and equals the initial m_filter, so "All" starts out
    // chosen.
    const std::pair<std::optional<ChallengeStatus>, QString> filters[] = {
        {std::nullopt, QStringLiteral("All")},
        {ChallengeStatus::approved, QStringLiteral("Approved")},
        {ChallengeStatus::denied, QStringLiteral("Denied")},
        {ChallengeStatus::expired, QStringLiteral("Expired")},
    };
    for (const auto &[status, label] : filters) {
        // The init-capture copies the status into the lambda, which outlives this local array.
        auto *chip = new ActivityFilterChip(label, [this, status = status] { setFilter(status); });
        m_chips.append({status, chip});
        chips->addWidget(chip);
    }
    chips->addStretch();
    column->addLayout(chips);

    auto *banner = new QVBoxLayout;
    banner->setContentsMargins(sideMargin, 0, sideMargin, 14);
    banner->addWidget(m_banner);
    column->addLayout(banner);
    column->addWidget(m_skeleton);
    m_empty->setAlignment(Qt::AlignHCenter);
    m_empty->setContentsMargins(sideMargin, 48, sideMargin, 8);
    column->addWidget(m_empty);
    m_rows->setContentsMargins(sideMargin, 0, sideMargin, 0);
    m_rows->setSpacing(8);
    column->addLayout(m_rows);
    auto *more = alignedBox(m_loadingMore, Qt::AlignHCenter);
    more->setContentsMargins(0, 16, 0, 0);
    column->addWidget(more);
    column->addStretch();

    m_scroll->setWidget(content);
    styleScrollArea(*m_scroll);
    // A scroll area gets its wheel events on the viewport, so the filter for pulling has to sit
    // there.
    m_scroll->viewport()->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppBackground(m_scroll));

    connect(&m_model, &ActivityModel::changed, this, &ActivityScreen::showModel);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &ActivityScreen::maybeLoadMore);
    // New rows or a resize can move the end of the list closer without changing the scroll value,
    // which valueChanged alone would miss.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ActivityScreen::maybeLoadMore);
    // The model may have loaded before this screen existed, and no signal would announce that
    // again.
    showModel();
}

bool ActivityScreen::pullIndicatorShown() const
{
    // isHidden reads the widget's own flag; isVisible would also be false whenever the whole
    // screen is off display.
    return !m_pullIndicator->parentWidget()->isHidden();
}

bool ActivityScreen::skeletonShown() const
{
    return !m_skeleton->isHidden();
}

bool ActivityScreen::loadingMoreShown() const
{
    return !m_loadingMore->parentWidget()->isHidden();
}

QString ActivityScreen::emptyText() const
{
    return m_empty->isHidden() ? QString() : m_empty->text();
}

QString ActivityScreen::bannerText() const
{
    return m_banner->isHidden() ? QString() : m_banner->text();
}

QList<QWidget *> ActivityScreen::rows() const
{
    // Read from the layout because the hash m_rowOf has no order.
    QList<QWidget *> shown;
    for (int i = 0; i < m_rows->count(); ++i)
        shown.append(m_rows->itemAt(i)->widget());
    return shown;
}

void ActivityScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The exchange returns the old value, so only the first show queues a load and coming back to
    // the screen does not.
    if (std::exchange(m_started, true))
        return;
    // After the first frame; a model that loaded before keeps what it has.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Checked when the queued call runs, so a load that finished in the meantime is not
            // repeated.
            if (!m_model.loaded())
                run(m_model.loadMore(), "first page");
        },
        Qt::QueuedConnection);
}

void ActivityScreen::setFilter(std::optional<ChallengeStatus> status)
{
    m_filter = status;
    // The chips change at once instead of waiting for the model's next signal.
    for (const auto &[chipStatus, chip] : std::as_const(m_chips))
        chip->setChosen(chipStatus == m_filter);
    // An empty set asks for all statuses: "All" passes {}, "Denied" passes {denied}.
    std::set<ChallengeStatus> statuses;
    if (status)
        statuses.insert(*status);
    run(m_model.setFilter(std::move(statuses)), "filter");
}

void ActivityScreen::showModel()
{
    for (const auto &[status, chip] : std::as_const(m_chips))
        chip->setChosen(status == m_filter);
    m_banner->setText(withoutBidiControls(m_model.error().value_or(QString())));
    m_banner->setVisible(m_model.error().has_value());
    m_skeleton->setVisible(!m_model.loaded());
    showRows();
    // showRows has just replaced m_rowOf, so this has to come after it.
    const bool empty = m_rowOf.isEmpty();
    // The chosen status is worked into the text: a denied filter gives "Nothing denied."
    m_empty->setText(m_filter ? QStringLiteral("Nothing ") + ActivityStatusLook::of(*m_filter).label.toLower() + QLatin1Char('.')
                              : QStringLiteral("No approval history yet."));
    m_empty->setVisible(m_model.loaded() && empty);
    // During the first load the skeleton is showing instead, so this spinner needs loaded() as
    // well.
    m_loadingMore->parentWidget()->setVisible(m_model.loaded() && m_model.loading());
    // A refresh first empties the list, then its pass runs; the indicator waits for that pass.
    if (m_refresh == Refresh::asked && m_model.loading())
        m_refresh = Refresh::running;
    else if (m_refresh == Refresh::running && !m_model.loading()) {
        // Reached only after a signal with loading() true. A signal with loading() false while the
        // state is still asked leaves the indicator up.
        m_refresh = Refresh::none;
        m_pullIndicator->parentWidget()->hide();
    }
    // Comes last because it measures the content's height, which must include the rows just
    // placed.
    maybeLoadMore();
}

// Matches widgets to the model by key: it lists the wanted rows, reusing the widget already stored
// under a key, drops those no longer wanted, and refills the layout only if the order differs.
// Going from A, B to A, C keeps A, creates C and deletes B.
void ActivityScreen::showRows()
{
    QList<std::pair<QString, QWidget *>> order;
    QHash<QString, QWidget *> kept;
    // Counts across all groups, since keys must be unique in the whole list and not just within a
    // day.
    QHash<QString, int> seen;
    for (const ActivityGroup &group : m_model.grouped()) {
        const QString groupKey = QStringLiteral("group:") + group.label;
        QWidget *label = m_rowOf.value(groupKey);
        if (!label)
            label = new SectionLabel(group.label, QMargins(4, 14, 0, 4));
        kept.insert(groupKey, label);
        order.append({groupKey, label});
        for (const ActivityItem &item : group.items) {
            // Two organisations may number their requests alike.
            const int copies = seen[item.challengeId]++;
            // The first item with id 7 gets "item:7", the second "item:7#1"; without the suffix
            // both would share one tile.
            const QString key = QStringLiteral("item:") + item.challengeId + (copies ? QStringLiteral("#%1").arg(copies) : QString());
            auto *tile = qobject_cast<ActivityTile *>(m_rowOf.value(key));
            if (!tile)
                tile = new ActivityTile;
            // Reused tiles are filled again too, because an item can change its status under the
            // same id.
            tile->setItem(item);
            kept.insert(key, tile);
            order.append({key, tile});
        }
    }
    for (auto it = m_rowOf.cbegin(); it != m_rowOf.cend(); ++it) {
        if (!kept.contains(it.key())) {
            // Leaving the layout does not unparent the widget, so it is hidden until the event
            // loop deletes it.
            m_rows->removeWidget(it.value());
            it.value()->hide();
            it.value()->deleteLater();
        }
    }
    // Replaced only now, as the loop above still needs the old map to find the dropped rows.
    m_rowOf = std::move(kept);

    // New rows are not in the layout yet, so the count falls short: A, B becoming A, C leaves one
    // of two, and the rows are laid out again.
    bool inOrder = m_rows->count() == order.size();
    for (int i = 0; inOrder && i < order.size(); ++i)
        inOrder = m_rows->itemAt(i)->widget() == order[i].second;
    if (inOrder)
        return;
    // addWidget appends, so every row comes out first and goes back in the wanted order.
    for (const auto &[key, row] : std::as_const(order))
        m_rows->removeWidget(row);
    for (const auto &[key, row] : std::as_const(order)) {
        m_rows->addWidget(row);
        row->show();
    }
}

void ActivityScreen::maybeLoadMore()
{
    // Also runs after every change, so a first page too short to scroll still leads to the next.
    if (!m_model.loaded() || m_model.loading() || !m_model.hasMore())
        return;
    // Measured from the content itself: the scroll bar learns of new rows only after a layout pass.
    const QWidget *content = m_scroll->widget();
    const int width = m_scroll->viewport()->width();
    // Wrapped text makes the height depend on the width, so the viewport's width is used where the
    // content supports it.
    const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    const int extent = qMax(0, height - m_scroll->viewport()->height());
    // With content 2000 high in a viewport of 600 the extent is 1400, so loading starts from a
    // scroll value of 1000. Content that fits has extent 0 and passes at value 0.
    if (m_scroll->verticalScrollBar()->value() >= extent - loadMoreDistance)
        run(m_model.loadMore(), "next page");
}

bool ActivityScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const QScrollBar *bar = m_scroll->verticalScrollBar();
        // Scrolling down, a wheel event without vertical movement, or a list not at its top starts
        // the pull over. At the top, two upward steps of 120 reach the 240 needed.
        if (bar->value() > bar->minimum() || wheel->angleDelta().y() <= 0) {
            m_pull = 0;
        } else if ((m_pull += wheel->angleDelta().y()) >= pullDistance) {
            m_pull = 0;
            pullToRefresh();
        }
    }
    // The event is only observed here, so the scroll area still handles it.
    return QWidget::eventFilter(watched, event);
}

void ActivityScreen::pullToRefresh()
{
    // A pull during a refresh already under way is ignored.
    if (m_refresh != Refresh::none)
        return;
    // Set before the model call, since a QCoro task starts running as soon as it is called and may
    // signal a change before it returns.
    m_refresh = Refresh::asked;
    m_pullIndicator->parentWidget()->show();
    // The indicator stays until the model's pass ends (showModel), whichever call started it.
    run(m_model.refresh(), "refresh");
}

void ActivityScreen::run(QCoro::Task<> task, const char *what)
{
    // The lambda captures nothing and takes its values as parameters, which live in the
    // coroutine's frame; captures would vanish with the temporary lambda at the first suspension.
    QCoro::connect(
        [](QCoro::Task<> running, QByteArray name) -> QCoro::Task<> {
            try {
                // An exception from the model's task is rethrown here, inside the try.
                co_await std::move(running);
            } catch (const std::exception &error) {
                qCWarning(lcScreens) << "loading the history (" << name << ") failed:" << error.what();
            }
        }(std::move(task), QByteArray(what)),
        this, [] {});
}

} // namespace quillmar
