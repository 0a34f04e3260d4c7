#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <memory>
#include <optional>
#include <tuple>

class QGraphicsOpacityEffect;
class QPainter;
class QVariantAnimation;

namespace quillmar {

class ChallengeModel;
class PushSheetCard;
class ScreenContext;

// The open request over a blurred, veiled picture of what lies beneath, in a card in the centre
// showing the view of the request's phase. Taps beside the card do nothing.
class PushSheet : public QWidget {
    Q_OBJECT

public:
    static constexpr QRgb veilColour = 0x99060A0A;
    static constexpr qreal blurSigma = 4;
    static constexpr int entryMs = 340;
    static constexpr int maxWidth = 440;
    static constexpr int margin = 24;

    // `backdrop`: what lies beneath, as it looked when the sheet opened.
    PushSheet(ScreenContext &context, const QImage &backdrop, QWidget *parent = nullptr);
    ~PushSheet() override;

    // Blurred and veiled on a worker: until that is done the veil lies over the picture as it is.
    void setBackdrop(const QImage &backdrop);
    bool backdropBlurred() const { return !m_veiled.isNull(); }

    PushSheetCard *card() const { return m_card; }
    // The view of the current phase.
    QWidget *view() const;
    // Where the entry animation is, 0 to 1.
    qreal entry() const { return m_entry; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // What decides which view shows: the request, its phase and its status.
    using ViewKey = std::tuple<QString, int, int>;

    void sync();
    QWidget *makeView();
    void placeCard();
    void setEntry(qreal value);
    void paintShadow(QPainter &painter);

    ScreenContext &m_context;
    ChallengeModel &m_model;
    QImage m_backdrop;
    QImage m_veiled;   // the backdrop blurred, under the veil
    std::unique_ptr<QFutureWatcher<QImage>> m_blurring;
    // The card's shadow at the height the card is heading for, stretched while it gets there.
    QPixmap m_shadow;
    QSize m_shadowSize;
    PushSheetCard *m_card;
    std::optional<ViewKey> m_key;
    std::unique_ptr<QVariantAnimation> m_entryAnimation;
    QGraphicsOpacityEffect *m_cardFade = nullptr;
    qreal m_entry = 0;
    bool m_entered = false;
};

} // namespace quillmar
