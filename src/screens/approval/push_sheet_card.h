#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QScrollArea;

namespace quillmar {

// The sheet's card: the `sheet` surface with a `borderStrong` outline and round corners,
// holding the view of the request's phase. A new view cross-fades in over the old one while the
// card's height follows the new view's.
class PushSheetCard : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal cornerRadius = 28;
    static constexpr int padding = 24;
    static constexpr int crossFadeMs = 220;
    static constexpr int heightChangeMs = 260;

    explicit PushSheetCard(QWidget *parent = nullptr);

    // Shows `view` (taken over): cross-faded over the one before when asked, else at once.
    void showView(QWidget *view, bool crossFade);
    QWidget *view() const { return m_view; }

    // The height the card is shown at now, capped at `limit`, which trails the content's while
    // it changes.
    int shownHeight() const;
    // The height the card is heading for.
    int targetHeight() const { return m_target; }
    void setHeightLimit(int limit);

signals:
    // The card wants to be placed again: its shown height changed.
    void heightChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refit();
    void layoutStage();
    void endFade();
    int naturalHeight(QWidget *view) const;
    int contentWidth() const;
    // Whether the content is higher than the card may be, so that it scrolls.
    bool capped() const { return m_target > m_limit; }

    QScrollArea *m_scroll;
    QWidget *m_stage;
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_leaving;
    QVariantAnimation m_fade;
    QVariantAnimation m_height;
    int m_target = 0;
    int m_shown = 0;
    int m_limit = QWIDGETSIZE_MAX;
};

} // namespace quillmar
