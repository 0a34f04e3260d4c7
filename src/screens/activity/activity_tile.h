#pragma once

#include "api/activity_item.h"
#include "widgets/q_card.h"

namespace quillmar {

class StyledText;

// One entry of the approval history: its status, what it was about and when. Not tappable.
class ActivityTile : public QCard {
    Q_OBJECT

public:
    explicit ActivityTile(QWidget *parent = nullptr);

    void setItem(const ActivityItem &item);

    // The entry's title: its binding message, else its resource's name, else its e-mail.
    static QString title(const ActivityItem &item);
    // The item's subtitle followed by how it was resolved elsewhere, if it was.
    static QString subtitle(const ActivityItem &item);
    // The local hours and minutes of its answer, else of its creation; empty without either.
    static QString clock(const ActivityItem &item);

    QString shownTitle() const;
    QString shownSubtitle() const;
    QString shownStatus() const;
    QString shownTime() const;

private:
    QWidget *m_mark;
    StyledText *m_title;
    StyledText *m_subtitle;
    StyledText *m_status;
    StyledText *m_time;
};

} // namespace quillmar
