#include "screens/approval/push_sheet_card.h"

#include "theme/theme_scope.h"
#include "widgets/app_curves.h"
#include "widgets/thin_scroll_bar.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>

namespace quillmar {

namespace {

void setOpacity(QWidget *widget, qreal opacity)
{
    if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect()))
        effect->setOpacity(opacity);
}

// Gone from the card at once; deleted later, as a handler inside it may still be running.
void discard(QWidget *view)
{
    view->hide();
    view->deleteLater();
}

void fadeable(QWidget *widget, qreal opacity)
{
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(opacity);
    widget->setGraphicsEffect(effect);
}

} // namespace

PushSheetCard::PushSheetCard(QWidget *parent) : QWidget(parent), m_scroll(new QScrollArea(this)), m_stage(new QWidget)
{
    m_scroll->setWidget(m_stage);
    styleScrollArea(*m_scroll);
    m_scroll->setWidgetResizable(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));

    m_fade.setDuration(crossFadeMs);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const qreal t = value.toReal();
        if (m_view)
            setOpacity(m_view, t);
        if (m_leaving)
            setOpacity(m_leaving, 1 - t);
    });
    connect(&m_fade, &QVariantAnimation::finished, this, &PushSheetCard::endFade);

    m_height.setDuration(heightChangeMs);
    m_height.setEasingCurve(AppCurves::easeOut());
    connect(&m_height, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shown = value.toInt();
        emit heightChanged();
    });
}

void PushSheetCard::showView(QWidget *view, bool crossFade)
{
    m_fade.stop();
    if (m_leaving)
        discard(m_leaving);   // a third view came before the last fade ended
    m_leaving = m_view;
    m_view = view;
    view->setParent(m_stage);
    view->installEventFilter(this);
    if (m_leaving) {
        m_leaving->removeEventFilter(this);
        // Still on screen while it fades, but its buttons act for a state that has passed: no
        // focus, no keys, and clicks fall through to the card.
        m_leaving->setEnabled(false);
        m_leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (!m_leaving || !crossFade) {
        if (m_leaving)
            discard(m_leaving);
        m_leaving = nullptr;
        view->show();
        refit();
        return;
    }
    fadeable(view, 0);
    if (m_leaving && !m_leaving->graphicsEffect())
        fadeable(m_leaving, 1);
    view->show();
    m_fade.start();
    refit();
}

int PushSheetCard::shownHeight() const
{
    return std::min(m_shown, m_limit);
}

void PushSheetCard::setHeightLimit(int limit)
{
    if (limit == m_limit)
        return;
    m_limit = limit;
    layoutStage();
    emit heightChanged();
}

int PushSheetCard::contentWidth() const
{
    return std::max(0, width() - 2 * padding);
}

int PushSheetCard::naturalHeight(QWidget *view) const
{
    const int width = contentWidth();
    return view->hasHeightForWidth() ? view->heightForWidth(width) : view->sizeHint().height();
}

void PushSheetCard::refit()
{
    if (!m_view)
        return;
    const int previous = m_target;
    if (width() > 2 * padding)
        m_target = naturalHeight(m_view) + 2 * padding;
    layoutStage();
    if (m_target == previous)
        return;
    m_height.stop();
    if (!isVisible() || m_shown == 0) {
        m_shown = m_target;
        emit heightChanged();
        return;
    }
    m_height.setStartValue(m_shown);
    m_height.setEndValue(m_target);
    m_height.start();
}

// The views sit at the top of the stage at their own heights; the stage is as high as the
// taller of them, and scrolls when the card is capped below it.
void PushSheetCard::layoutStage()
{
    m_scroll->setVerticalScrollBarPolicy(capped() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // The bar lies in the right padding: the content keeps its width whether it scrolls or not.
    const int bar = capped() ? thinScrollBarWidth : 0;
    m_scroll->setGeometry(rect().adjusted(padding, padding, -padding + bar, -padding));
    const int width = contentWidth();
    int stageHeight = 0;
    for (QWidget *view : {m_view.data(), m_leaving.data()}) {
        if (!view)
            continue;
        const int height = naturalHeight(view);
        view->setGeometry(0, 0, width, height);
        stageHeight = std::max(stageHeight, height);
    }
    m_stage->resize(width, stageHeight);
}

void PushSheetCard::endFade()
{
    if (m_leaving)
        discard(m_leaving);
    m_leaving = nullptr;
    if (m_view)
        m_view->setGraphicsEffect(nullptr);
    layoutStage();
}

void PushSheetCard::resizeEvent(QResizeEvent *event)
{
    refit();
    QWidget::resizeEvent(event);
}

bool PushSheetCard::eventFilter(QObject *watched, QEvent *event)
{
    // A row of the view came or went: the card follows the view's new height.
    if (watched == m_view && event->type() == QEvent::LayoutRequest)
        refit();
    return QWidget::eventFilter(watched, event);
}

void PushSheetCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors &c = AppColorsX::c(this);
    painter.setPen(QPen(c.borderStrong, 1));
    painter.setBrush(c.sheet);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

} // namespace quillmar
