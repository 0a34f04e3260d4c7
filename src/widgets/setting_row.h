#pragma once

#include "widgets/tap_feedback.h"

#include <QMargins>
#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace quillmar {

class StyledText;

struct SettingRowOptions {
    QString subtitle{};            // empty: none
    QWidget *leading = nullptr;    // usually an IconChip; taken over
    QWidget *trailing = nullptr;   // taken over
    std::function<void()> onTap{}; // none: the row is inert
    QMargins padding{14, 14, 14, 14};
};

// A row of a settings group: an optional chip, a title over an optional subtitle taking the
// remaining width, and an optional trailing view.
class SettingRow : public QWidget {
    Q_OBJECT

public:
    explicit SettingRow(const QString &title, SettingRowOptions options = {}, QWidget *parent = nullptr);

    QString title() const;
    QString subtitle() const;
    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    // Replaces the trailing view (deleting the old one); null removes it.
    void setTrailing(QWidget *trailing);
    QWidget *trailing() const { return m_trailing; }
    void setOnTap(std::function<void()> onTap);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TapFeedback m_tap;
    QHBoxLayout *m_row;
    StyledText *m_title;
    StyledText *m_subtitle;
    QWidget *m_trailing = nullptr;
};

} // namespace quillmar
