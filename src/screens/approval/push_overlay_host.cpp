#include "screens/approval/push_overlay_host.h"

#include "app/screen_context.h"
#include "models/challenge_model.h"
#include "screens/approval/push_sheet.h"

#include <QApplication>
#include <QKeyEvent>

namespace quillmar {

PushOverlayHost::PushOverlayHost(ScreenContext &context, QWidget *content, QWidget *parent)
    : QWidget(parent), m_context(context), m_content(content)
{
    m_content->setParent(this);
    connect(&m_context.challenges(), &ChallengeModel::changed, this, &PushOverlayHost::follow);
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { keepFocus(now); });
    follow();
}

// The focus leaves the children while QWidget's destructor removes them; by then this class is gone.
PushOverlayHost::~PushOverlayHost()
{
    disconnect(m_focusWatch);
}

PushSheet *PushOverlayHost::sheet() const
{
    return m_sheet;
}

bool PushOverlayHost::isShowing() const
{
    return m_sheet != nullptr;
}

void PushOverlayHost::follow()
{
    if (!m_content)
        return;
    if (m_context.challenges().isActive()) {
        if (!m_sheet)
            openSheet();
        return;
    }
    // The model has nothing open for a moment when it moves to the next waiting request; the
    // sheet goes only if nothing has opened by the time the event loop comes round.
    if (m_sheet && !m_closeQueued) {
        m_closeQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_closeQueued = false;
                if (!m_context.challenges().isActive() && m_content)
                    closeSheet();
            },
            Qt::QueuedConnection);
    }
}

QImage PushOverlayHost::picture() const
{
    return m_content->grab().toImage();
}

void PushOverlayHost::openSheet()
{
    QWidget *focused = QApplication::focusWidget();
    m_focusBeforeSheet = focused && m_content->isAncestorOf(focused) ? focused : nullptr;
    m_sheet = new PushSheet(m_context, picture(), this);
    m_sheet->setGeometry(rect());
    m_content->hide();
    m_sheet->show();
    m_sheet->raise();
    if (isVisible())
        m_sheet->setFocus(Qt::OtherFocusReason);
}

void PushOverlayHost::closeSheet()
{
    if (!m_sheet)
        return;
    // Not deleted at once: the request may have been put away from a handler inside it.
    PushSheet *leaving = m_sheet;
    m_sheet = nullptr;
    // Until it is deleted it follows nothing more.
    disconnect(&m_context.challenges(), nullptr, leaving, nullptr);
    // Until it is deleted it follows nothing more.
    disconnect(&m_context.challenges(), nullptr, leaving, nullptr);
    const bool hadFocus = leaving->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == leaving;
    leaving->hide();
    leaving->deleteLater();
    m_content->show();
    if (!isVisible() || (!hadFocus && QApplication::focusWidget()))
        return;
    if (m_focusBeforeSheet && m_focusBeforeSheet->isVisible())
        m_focusBeforeSheet->setFocus(Qt::OtherFocusReason);
    else
        m_content->setFocus(Qt::OtherFocusReason);
}

// Focus that lands anywhere in the window outside the sheet goes back into it.
void PushOverlayHost::keepFocus(QWidget *now)
{
    if (!m_sheet || !now || !isVisible() || now->window() != window())
        return;
    if (now == m_sheet || m_sheet->isAncestorOf(now))
        return;
    m_sheet->setFocus(Qt::OtherFocusReason);
}

bool PushOverlayHost::event(QEvent *event)
{
    // Keys that the sheet leaves alone stop here: a shortcut or a key of a screen beneath must
    // not act on what the sheet covers.
    if (m_sheet) {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            event->accept();
            return true;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

void PushOverlayHost::resizeEvent(QResizeEvent *event)
{
    if (m_content)
        m_content->setGeometry(rect());
    if (m_sheet) {
        m_sheet->setGeometry(rect());
        retakePicture();
    }
    QWidget::resizeEvent(event);
}

void PushOverlayHost::changeEvent(QEvent *event)
{
    // A new theme reaches the content beneath too: its picture is taken again.
    if (event->type() == QEvent::PaletteChange && m_sheet)
        retakePicture();
    QWidget::changeEvent(event);
}

// Once the event at hand is through, so that the content has taken the change first.
void PushOverlayHost::retakePicture()
{
    if (m_retakeQueued)
        return;
    m_retakeQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_retakeQueued = false;
            if (m_sheet && m_content)
                m_sheet->setBackdrop(picture());
        },
        Qt::QueuedConnection);
}

} // namespace quillmar
