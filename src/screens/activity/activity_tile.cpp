/*
 * Shows one history entry as a card: a status mark, a title over a subtitle, and the status over
 * the time. setItem derives all of these from the item through ActivityStatusLook and the static
 * text functions, and it can be called again to reuse the tile for changed data. The shown...
 * getters read back what the labels hold.
 */
#include "screens/activity/activity_tile.h"

#include "screens/activity/activity_status_look.h"
#include "theme/theme_scope.h"
#include "widgets/outside_text.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quillmar {

namespace {

// A tinted square holding a small square dot.
class StatusMark : public QWidget {
public:
    StatusMark() { setFixedSize(36, 36); }

    void set(ColorRef tint, ColorRef dot)
    {
        m_tint = tint;
        m_dot = dot;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Resolved on each paint, so the stored references follow the theme and no fixed colour is
        // kept.
        const AppColors &c = AppColorsX::c(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_tint.resolve(c));
        painter.drawRoundedRect(rect(), 10, 10);
        painter.setBrush(m_dot.resolve(c));
        // The dot is centred: 13 + 10 + 13 makes the mark's 36 pixels.
        painter.drawRoundedRect(QRectF(13, 13, 10, 10), 3, 3);
    }

private:
    ColorRef m_tint = &AppColors::card;
    ColorRef m_dot = &AppColors::text3;
};

// Treats missing and empty text alike, so an empty string does not end the search for a title.
bool present(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

} // namespace

ActivityTile::ActivityTile(QWidget *parent)
    : QCard(new QWidget, QCardOptions{.padding = QMargins(14, 12, 14, 12), .radius = 16}, parent),
      m_mark(new StatusMark),
      m_title(new StyledText(QString(), TextStyle{.size = 14, .weight = 600, .colour = &AppColors::text1})),
      m_subtitle(new StyledText(QString(), TextStyle{.size = 12, .colour = &AppColors::text3})),
      m_status(new StyledText(QString(), TextStyle{.size = 12, .weight = 600})),
      m_time(new StyledText(QString(), TextStyle{.family = AppFonts::mono, .size = 11.5, .colour = &AppColors::text3}))
{
    m_title->setMaxLines(1);
    m_subtitle->setMaxLines(1);
    m_status->setAlignment(Qt::AlignRight);
    m_time->setAlignment(Qt::AlignRight);
    auto *row = new QHBoxLayout(child());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(m_mark);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    // The stretch gives spare width to the texts, which keeps the status and time at the right
    // edge.
    row->addLayout(texts, 1);
    auto *end = new QVBoxLayout;
    end->setSpacing(3);
    end->addWidget(m_status);
    end->addWidget(m_time);
    row->addLayout(end);
}

void ActivityTile::setItem(const ActivityItem &item)
{
    // Every label is set on each call, as a reused tile would otherwise keep parts of its previous
    // content.
    const ActivityStatusLook look = ActivityStatusLook::of(item.status);
    // m_mark is a plain QWidget in the header because StatusMark is local to this file; the
    // constructor puts nothing else there, so the cast holds.
    static_cast<StatusMark *>(m_mark)->set(look.tint, look.dot);
    m_title->setText(title(item));
    m_subtitle->setText(subtitle(item));
    // Hidden when empty, so the title does not share its column with a blank line.
    m_subtitle->setVisible(!m_subtitle->text().isEmpty());
    m_status->setText(look.label);
    m_status->setColour(look.dot);
    m_time->setText(clock(item));
    setAccessibleName(m_title->text());
}

QString ActivityTile::title(const ActivityItem &item)
{
    if (present(item.bindingMessage))
        return withoutBidiControls(*item.bindingMessage);
    if (item.resource && present(item.resource->name))
        return withoutBidiControls(*item.resource->name);
    if (present(item.email))
        return withoutBidiControls(*item.email);
    // Reached when message, resource name and e-mail are all missing or empty.
    return QStringLiteral("Sign-in request");
}

QString ActivityTile::subtitle(const ActivityItem &item)
{
    // Stays empty for other resolution sources, and the item's own subtitle then stands alone.
    QString note;
    if (item.resolutionSource == ResolutionSource::providerPoll)
        note = QStringLiteral("answered elsewhere");
    else if (item.resolutionSource == ResolutionSource::ttl)
        note = QStringLiteral("timed out");
    const QString text = withoutBidiControls(item.subtitle());
    if (note.isEmpty())
        return text;
    // The separator appears only between two texts: "Office" with a timeout gives "Office · timed
    // out", an empty subtitle just "timed out".
    return text.isEmpty() ? note : text + QStringLiteral(" · ") + note;
}

QString ActivityTile::clock(const ActivityItem &item)
{
    // An answer given at 14:05 to a request created at 14:04 shows 14:05.
    const std::optional<QDateTime> &time = item.respondedAt ? item.respondedAt : item.createdAt;
    return time ? time->toLocalTime().toString(QStringLiteral("HH:mm")) : QString();
}

QString ActivityTile::shownTitle() const
{
    return m_title->text();
}

QString ActivityTile::shownSubtitle() const
{
    return m_subtitle->text();
}

QString ActivityTile::shownStatus() const
{
    return m_status->text();
}

QString ActivityTile::shownTime() const
{
    return m_time->text();
}

} // namespace quillmar
