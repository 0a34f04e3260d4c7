/*
 * Shows two rounded groups of tappable text rows and hands the chosen row's string to the code
 * that awaits the sheet. Each row holds a closure that calls answer(), which pops the sheet's
 * route with that string. HomeScreen::openMenu compares the result literally, so a string changed
 * here must change there too. Rows and groups paint themselves and look up the theme colours at
 * every paint.
 */
#include "screens/accounts/home_action_sheet.h"

#include "theme/theme_scope.h"
#include "widgets/navigator.h"
#include "widgets/tap_feedback.h"
#include "widgets/text_block.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace quillmar {

namespace {

constexpr qreal groupRadius = 16;
// The leading F5 is the alpha, 245 of 255, so the dark group lets a little of its background
// through. It has to be read with fromRgba, as fromRgb would ignore the alpha.
constexpr QRgb darkGroupFill = 0xF51C1E26;

// One choice: a full-width centred text that closes the sheet with its answer.
class SheetItem : public QWidget {
public:
    SheetItem(const QString &text, TextStyle style, std::function<void()> onTap)
        : m_tap(this), m_label(text, std::move(style))
    {
        m_label.setAlignment(Qt::AlignHCenter);
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        m_tap.setAction(std::move(onTap));
    }

    QSize sizeHint() const override
    {
        // The 34 is the 17 pixels that paintEvent leaves above and below the text, so the two must
        // change together. A line box of 19.2 gives 20 + 34 = 54, which the fixed vertical policy
        // makes the row's height.
        return {static_cast<int>(std::ceil(m_label.naturalWidth())), static_cast<int>(std::ceil(m_label.lineBoxHeight())) + 34};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColors &c = AppColorsX::c(this);
        QPainterPath shape;
        shape.addRect(rect());
        // The tint goes down first so that the label stays on top of it.
        m_tap.paint(painter, shape, c.text1);
        m_label.paint(painter, QRectF(rect()).adjusted(0, 17, 0, -17), m_label.style().colour.resolve(c));
    }

private:
    TapFeedback m_tap;
    TextBlock m_label;
};

// A rounded group of items, the fixed fill of the sheet's appearance.
class SheetGroup : public QWidget {
public:
    SheetGroup()
    {
        m_items = new QVBoxLayout(this);
        m_items->setContentsMargins(0, 0, 0, 0);
        m_items->setSpacing(0);
    }

    void add(QWidget *item) { m_items->addWidget(item); }

    void addDivider()
    {
        auto *divider = new Divider;
        m_items->addWidget(divider);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColorsX::c(this).isDark() ? QColor::fromRgba(darkGroupFill) : QColor(Qt::white));
        painter.drawRoundedRect(rect(), groupRadius, groupRadius);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        // The items' tap tints stay inside the rounded corners.
        QPainterPath shape;
        shape.addRoundedRect(rect(), groupRadius, groupRadius);
        // A mask belongs to one size, so it is built again at each resize; an old one would cut
        // off a group that has grown.
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
        QWidget::resizeEvent(event);
    }

private:
    class Divider : public QWidget {
    public:
        Divider() { setFixedHeight(1); }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter painter(this);
            painter.fillRect(rect(), AppColorsX::c(this).border);
        }
    };

    QVBoxLayout *m_items;
};

TextStyle itemStyle(int weight = 600, ColorRef colour = &AppColors::accent)
{
    return TextStyle{.size = 16, .weight = weight, .colour = colour};
}

} // namespace

HomeActionSheet::HomeActionSheet(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto *actions = new SheetGroup;
    actions->add(new SheetItem(QStringLiteral("Reorder"), itemStyle(), [this] { answer(QStringLiteral("edit")); }));
    actions->addDivider();
    actions->add(new SheetItem(QStringLiteral("Refresh"), itemStyle(400, &AppColors::text2),
                               [this] { answer(QStringLiteral("refresh")); }));
    column->addWidget(actions);

    auto *cancel = new SheetGroup;
    cancel->add(new SheetItem(QStringLiteral("Cancel"), itemStyle(700), [this] { answer(QStringLiteral("cancel")); }));
    column->addWidget(cancel);
}

void HomeActionSheet::answer(const QString &value)
{
    // Only the current route is popped, so a tap that arrives while another route is on top cannot
    // close that one. Without a route the tap does nothing.
    Route *route = Route::of(this);
    if (route && route->isCurrent())
        route->navigator()->pop(value);
}

} // namespace quillmar
