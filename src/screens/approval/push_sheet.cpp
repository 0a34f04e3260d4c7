#include "screens/approval/push_sheet.h"

#include "app/app_state.h"
#include "app/screen_context.h"
#include "models/challenge_model.h"
#include "screens/approval/backdrop_blur.h"
#include "screens/approval/push_loading_view.h"
#include "screens/approval/push_outcome.h"
#include "screens/approval/push_outcome_view.h"
#include "screens/approval/push_request_view.h"
#include "screens/approval/push_sheet_card.h"
#include "screens/approval/push_verification_view.h"
#include "widgets/box_shadow.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QtConcurrent>

#include <algorithm>

namespace quillmar {

namespace {

QEasingCurve entryCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.8), QPointF(0.2, 1.0), QPointF(1, 1));
    return curve;
}

const BoxShadow cardShadow{QColor(0, 0, 0, 0x59), 48, 0, QPointF(0, 18)};

} // namespace

PushSheet::PushSheet(ScreenContext &context, const QImage &backdrop, QWidget *parent)
    : QWidget(parent), m_context(context), m_model(context.challenges()), m_card(new PushSheetCard(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setBackdrop(backdrop);
    setAccessibleName(QStringLiteral("Sign-in request"));
    connect(m_card, &PushSheetCard::heightChanged, this, &PushSheet::placeCard);
    connect(&m_model, &ChallengeModel::changed, this, &PushSheet::sync);
    m_cardFade = new QGraphicsOpacityEffect(m_card);
    m_cardFade->setOpacity(0);
    m_card->setGraphicsEffect(m_cardFade);
    sync();
}

PushSheet::~PushSheet() = default;

void PushSheet::setBackdrop(const QImage &backdrop)
{
    m_backdrop = backdrop.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m_veiled = QImage();
    // Blurring a window's picture takes longer than a frame; the sheet enters over the sharp one
    // meanwhile. Each frame then draws one finished picture. A newer backdrop replaces the
    // watcher, and with it the older result.
    m_blurring = std::make_unique<QFutureWatcher<QImage>>();
    connect(m_blurring.get(), &QFutureWatcherBase::finished, this, [this, watcher = m_blurring.get()] {
        m_veiled = watcher->result();
        update();
    });
    m_blurring->setFuture(QtConcurrent::run([sharp = m_backdrop] {
        QImage veiled = blurredBackdrop(sharp, blurSigma);
        QPainter painter(&veiled);
        painter.fillRect(QRectF(QPointF(), veiled.deviceIndependentSize()), QColor::fromRgba(veilColour));
        return veiled;
    }));
    update();
}

QWidget *PushSheet::view() const
{
    return m_card->view();
}

void PushSheet::sync()
{
    // With nothing open the host takes the sheet away; until then the last view stays.
    if (!m_model.isActive())
        return;
    const auto &challenge = m_model.challenge();
    const ViewKey key{m_model.envelope()->challengeId, int(m_model.phase()),
                      int(challenge ? challenge->status : ChallengeStatus::unknown)};
    if (m_key == key) {
        if (auto *request = qobject_cast<PushRequestView *>(m_card->view()))
            request->sync();
        return;
    }
    m_key = key;
    QWidget *focused = QApplication::focusWidget();
    const bool focusInView = focused && m_card->isAncestorOf(focused);
    // While the sheet enters, the card fades in as a whole: a new view takes the old one's place
    // at once, so that a request fetched meanwhile shows in the next frame.
    m_card->showView(makeView(), m_entry >= 1);
    if (focusInView)
        setFocus(Qt::OtherFocusReason);
}

QWidget *PushSheet::makeView()
{
    // The view names its own request: it may still be on screen, fading out, after that one went.
    const auto close = [model = &m_model, id = m_model.envelope()->challengeId] { model->close(id); };
    switch (m_model.phase()) {
    case SheetPhase::fetching:
        return new PushLoadingView(QStringLiteral("Loading request…"));
    case SheetPhase::ready:
        return new PushRequestView(m_model);
    case SheetPhase::verifying:
        return new PushVerificationView(biometricLabel(m_context.state().biometricKind()));
    case SheetPhase::submitting:
        return new PushLoadingView(QStringLiteral("Sending your answer…"));
    case SheetPhase::done:
        return new PushOutcomeView(PushOutcome::ofDone(m_model), close);
    case SheetPhase::error:
        return new PushOutcomeView(PushOutcome::ofError(m_model), close);
    }
    Q_UNREACHABLE();
}

void PushSheet::showEvent(QShowEvent *event)
{
    // Under the lock screen the sheet is not shown yet: it enters when the lock goes.
    if (!std::exchange(m_entered, true)) {
        m_entryAnimation = std::make_unique<QVariantAnimation>();
        m_entryAnimation->setDuration(entryMs);
        m_entryAnimation->setEasingCurve(entryCurve());
        m_entryAnimation->setStartValue(0.0);
        m_entryAnimation->setEndValue(1.0);
        connect(m_entryAnimation.get(), &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) { setEntry(value.toReal()); });
        m_entryAnimation->start();
    }
    QWidget::showEvent(event);
}

void PushSheet::setEntry(qreal value)
{
    m_entry = value;
    if (m_cardFade) {
        m_cardFade->setOpacity(value);
        if (value >= 1) {
            m_card->setGraphicsEffect(nullptr);   // deletes the effect: no off-screen pass once in
            m_cardFade = nullptr;
        }
    }
    placeCard();
    update();
}

void PushSheet::placeCard()
{
    const int width = std::max(0, std::min(maxWidth, this->width() - 2 * margin));
    m_card->setHeightLimit(std::max(0, height() - 2 * margin));
    m_card->resize(width, m_card->height());
    const int cardHeight = m_card->shownHeight();
    const int slide = qRound(0.12 * cardHeight * (1 - m_entry));
    m_card->setGeometry((this->width() - width) / 2, (height() - cardHeight) / 2 + slide, width, cardHeight);
    update();
}

void PushSheet::resizeEvent(QResizeEvent *event)
{
    placeCard();
    QWidget::resizeEvent(event);
}

void PushSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_entry < 1 || m_veiled.isNull())
        painter.drawImage(QPointF(), m_backdrop);
    painter.setOpacity(m_entry);
    if (m_veiled.isNull())
        painter.fillRect(rect(), QColor::fromRgba(veilColour));
    else
        painter.drawImage(QPointF(), m_veiled);
    paintShadow(painter);
}

// Blurring a shadow costs more than a frame allows; while the card's height changes, the
// shadow made once for where it ends is stretched instead.
void PushSheet::paintShadow(QPainter &painter)
{
    const QRect card = m_card->geometry();
    const QSize settled(card.width(), std::min(m_card->targetHeight(), height() - 2 * margin));
    const qreal reach = cardShadow.reach();
    const qreal ratio = devicePixelRatioF();
    if (settled.isEmpty())
        return;
    if (settled != m_shadowSize || m_shadow.devicePixelRatio() != ratio) {
        m_shadowSize = settled;
        const QSizeF logical = QSizeF(settled) + QSizeF(2 * reach, 2 * reach);
        m_shadow = QPixmap((logical * ratio).toSize());
        m_shadow.setDevicePixelRatio(ratio);
        m_shadow.fill(Qt::transparent);
        QPainter shadow(&m_shadow);
        shadow.setRenderHint(QPainter::Antialiasing);
        cardShadow.paint(shadow, QRectF(QPointF(reach, reach), QSizeF(settled)), PushSheetCard::cornerRadius);
    }
    painter.drawPixmap(QRectF(card).adjusted(-reach, -reach, reach, reach), m_shadow,
                       QRectF(QPointF(), QSizeF(m_shadow.size())));
}

void PushSheet::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void PushSheet::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void PushSheet::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

// Tab and Shift+Tab go round the sheet's own controls and never leave it.
bool PushSheet::focusNextPrevChild(bool next)
{
    QList<QWidget *> chain;
    for (QWidget *widget = nextInFocusChain(); widget && widget != this; widget = widget->nextInFocusChain()) {
        if (isAncestorOf(widget) && widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus))
            chain.append(widget);
    }
    if (chain.isEmpty())
        return true;
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    qsizetype target = 0;
    if (at < 0)
        target = next ? 0 : chain.size() - 1;
    else
        target = (at + (next ? 1 : -1) + chain.size()) % chain.size();
    chain[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace quillmar
