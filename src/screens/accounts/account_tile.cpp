/*
 * Builds an account's row once and afterwards changes only content, colours and visibility. The
 * constructor puts the monogram, the two lines of text and all the trailing widgets into one card;
 * update() fills them from an account and lets State and the deployment's status decide which
 * trailing widgets show. The getters read the texts back from the widgets, so the tile holds no
 * copy of the account. The texts are empty until update() has run, so it has to be called before
 * the tile is shown.
 */
#include "screens/accounts/account_tile.h"

#include "state/linked_account.h"
#include "theme/theme_scope.h"
#include "widgets/icon_view.h"
#include "widgets/monogram.h"
#include "widgets/outside_text.h"
#include "widgets/push_badge.h"
#include "widgets/q_card.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quillmar {

namespace {

// The chip behind the kind of identity: `border` with rounded corners.
class KindChip : public QWidget {
public:
    explicit KindChip(StyledText *label)
    {
        // Keeps the chip at its size hint, the label plus the margins below, so it doesn't stretch
        // along the subtitle's row.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(6, 1, 6, 1);
        layout->addWidget(label);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The colour is looked up at each paint, so a repaint is enough to follow a change of
        // theme.
        painter.setBrush(AppColorsX::c(this).border);
        painter.drawRoundedRect(rect(), 5, 5);
    }
};

} // namespace

AccountTile::AccountTile(std::function<void()> onOpen, QWidget *parent) : QWidget(parent), m_onOpen(std::move(onOpen))
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_monogram = new Monogram(QString(), 42, 11);
    row->addWidget(m_monogram);
    row->addSpacing(11);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new StyledText(QString(), TextStyle{.size = 14.5, .weight = 600});
    m_title->setMaxLines(1);
    texts->addWidget(m_title);
    auto *subtitleRow = new QHBoxLayout;
    subtitleRow->setSpacing(6);
    m_subtitle = new StyledText(QString(), TextStyle{.size = 12, .colour = &AppColors::text3});
    m_subtitle->setMaxLines(1);
    subtitleRow->addWidget(m_subtitle);
    m_kind = new StyledText(QString(), TextStyle{.size = 10, .weight = 600, .colour = &AppColors::text3});
    m_kindChip = new KindChip(m_kind);
    subtitleRow->addWidget(m_kindChip, 0, Qt::AlignVCenter);
    subtitleRow->addStretch();
    texts->addLayout(subtitleRow);
    // The stretch of 1 gives the texts the spare width, which pushes the widgets after them to the
    // tile's end.
    row->addLayout(texts, 1);
    row->addSpacing(10);

    m_handle = new IconView(AppIcon::dragHandle, 22, &AppColors::text3);
    row->addWidget(m_handle);
    m_error = new IconView(AppIcon::error, 18, &AppColors::danger);
    row->addWidget(m_error);
    m_push = new PushBadge;
    row->addWidget(m_push);
    // A widget and not a spacing of the layout, because it has to be hidden together with the
    // badge.
    m_pushGap = new QWidget;
    m_pushGap->setFixedWidth(10);
    row->addWidget(m_pushGap);
    m_chevron = new IconView(AppIcon::chevronRight, 20, &AppColors::text4);
    row->addWidget(m_chevron);

    m_card = new QCard(content, QCardOptions{.padding = QMargins(14, 13, 14, 13), .radius = 16});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);
}

void AccountTile::update(const LinkedAccount &account, const QColor &avatar, State state)
{
    const QString title = withoutBidiControls(account.title());
    m_monogram->setLetter(withoutBidiControls(account.initial()));
    m_monogram->setFill(ColorRef(avatar));
    m_title->setText(title);
    m_subtitle->setText(withoutBidiControls(account.subtitle()));
    const QString kind = account.account.kindLabel();
    m_kind->setText(kind);
    m_kindChip->setVisible(!kind.isEmpty());

    const bool active = account.deployment.status == DeploymentStatus::active;
    m_handle->setVisible(state.editing);
    m_handle->setColour(state.canReorder ? ColorRef(&AppColors::text3) : ColorRef(&AppColors::text4));
    m_handle->setCursor(state.canReorder ? Qt::OpenHandCursor : Qt::ArrowCursor);
    m_error->setVisible(!state.editing && !active);
    // Editing leaves just the handle at the end. Otherwise an inactive deployment shows the error
    // icon and the chevron, and an active one the chevron, preceded by the badge and its gap if
    // push is enabled.
    const bool push = !state.editing && active && account.account.pushEnabled;
    m_push->setVisible(push);
    m_pushGap->setVisible(push);
    m_chevron->setVisible(!state.editing);

    m_card->setBorderColor(active ? std::nullopt : std::optional(ColorRef(&AppColors::danger).withOpacity(0.4)));
    // The empty function takes the tap away while editing; m_onOpen is kept, so the next update
    // outside editing gives it back.
    m_card->setOnTap(state.editing ? std::function<void()>() : m_onOpen);
    m_card->setAccessibleName(title);
}

QString AccountTile::title() const
{
    return m_title->text();
}

QString AccountTile::subtitle() const
{
    return m_subtitle->text();
}

QString AccountTile::kindLabel() const
{
    // isHidden() tells whether the chip itself was hidden; isVisible() would also be false while
    // the tile or a parent of it isn't on screen.
    return m_kindChip->isHidden() ? QString() : m_kind->text();
}

} // namespace quillmar
