/*
 * Shows one message at a time as a child of the host that hostOf picks, and finds it again by its
 * object name instead of a stored pointer. show() first removes the current bar, then builds a new
 * one that places itself, starts its timer and appears. When the time is up the bar closes, which
 * also deletes it, so a pointer kept by a caller doesn't outlive that. Until then it follows the
 * host's size through an event filter.
 */
#include "widgets/snack_bar.h"

#include "theme/theme_scope.h"
#include "widgets/icon_view.h"
#include "widgets/message_layer.h"
#include "widgets/styled_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace quillmar {

namespace {
constexpr qreal cornerRadius = 14;
const char *const snackBarName = "SnackBar";

// Where `context`'s messages are drawn: its message layer, inside the theme's scope and beneath
// the lock. A window composed without one still shows them, over everything.
QWidget *hostOf(const QWidget *context)
{
    if (MessageLayer *layer = MessageLayer::of(context))
        return layer;
    return context->window();
}
} // namespace

SnackBar::SnackBar(QWidget *host, const QString &text, SnackBarOptions options)
    : QWidget(host), m_options(std::move(options)), m_text(new StyledText(text, TextRole::bodyMedium)),
      m_timer(new QTimer(this))
{
    setObjectName(QLatin1String(snackBarName));
    setAttribute(Qt::WA_DeleteOnClose);
    setAccessibleName(text);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    if (m_options.icon)
        row->addWidget(new IconView(*m_options.icon, 20, m_options.colour), 0, Qt::AlignTop);
    m_text->setColour(&AppColors::text1);
    row->addWidget(m_text, 1);

    host->installEventFilter(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &QWidget::close);
    m_timer->start(m_options.duration);
    // Placed before it is shown, so it never appears at a default position.
    place();
    raise();
    // Qualified because the static show() of this class hides the one of QWidget.
    QWidget::show();
}

SnackBar *SnackBar::show(QWidget *context, const QString &text, SnackBarOptions options)
{
    hide(context);
    return new SnackBar(hostOf(context), text, std::move(options));
}

SnackBar *SnackBar::showFailure(QWidget *context, const QString &text)
{
    return show(context, text, SnackBarOptions{.icon = AppIcon::error, .colour = &AppColors::danger});
}

void SnackBar::hide(QWidget *context)
{
    if (SnackBar *shown = current(context)) {
        shown->QWidget::hide();
        shown->deleteLater();
        // deleteLater leaves the bar a child of the host until the event loop runs. Without its
        // name, current() no longer finds it, and a bar shown right after is the one returned.
        shown->setObjectName(QString());
    }
}

SnackBar *SnackBar::current(const QWidget *context)
{
    return hostOf(context)->findChild<SnackBar *>(QLatin1String(snackBarName), Qt::FindDirectChildrenOnly);
}

QString SnackBar::text() const
{
    return m_text->text();
}

bool SnackBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        place();
    else if (watched == parent() && event->type() == QEvent::ChildAdded)
        raise();   // stays above what the window adds later
    return QWidget::eventFilter(watched, event);
}

void SnackBar::paintEvent(QPaintEvent *)
{
    const AppColors &c = AppColorsX::c(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half a pixel in on each side, so the border's 1 pixel stroke falls wholly inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(shape, c.raised);
    painter.setPen(QPen(m_options.colour.withOpacity(0.3).resolve(c), 1));
    painter.drawPath(shape);
}

void SnackBar::place()
{
    const QWidget *host = parentWidget();
    // A host 800 wide gives 560 at x 120, one 400 wide gives 352 at x 24, and one narrower than
    // both margins gives 0, not a negative width.
    const int width = qMax(0, qMin(maxWidth, host->width() - 2 * margin));
    // The text wraps, so the height is asked for at the final width; the size hint serves when no
    // such height is given.
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry((host->width() - width) / 2, host->height() - margin - height, width, height);
}

} // namespace quillmar
