/*
 * Lays out one horizontal row whose middle column takes the spare width, and leaves clicks, keys
 * and the pressed look to the tap feedback that watches the row. The constructor sends the
 * trailing view and the action through the same setters that callers use later. The trailing view
 * and its gap stay the last two items of the row, which is what lets setTrailing find and replace
 * them.
 */
#include "widgets/setting_row.h"

#include "theme/theme_scope.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quillmar {

namespace {

constexpr int leadingGap = 13;
constexpr int subtitleGap = 2;
constexpr int trailingGap = 12;

} // namespace

SettingRow::SettingRow(const QString &title, SettingRowOptions options, QWidget *parent)
    : QWidget(parent), m_tap(this), m_row(new QHBoxLayout(this)),
      m_title(new StyledText(title, TextStyle{.size = 14.5, .weight = 600, .colour = &AppColors::text1})),
      m_subtitle(new StyledText(options.subtitle, TextStyle{.size = 12, .lineHeight = 1.4, .colour = &AppColors::text3}))
{
    // As high as the content needs, never stretched by a taller column.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The texts wrap, so a narrower row may need to be higher.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_row->setContentsMargins(options.padding);
    m_row->setSpacing(0);
    if (options.leading) {
        m_row->addWidget(options.leading, 0, Qt::AlignVCenter);
        m_row->addSpacing(leadingGap);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(subtitleGap);
    // Any height beyond the texts' own goes above and below them, never between the title and
    // its subtitle.
    texts->addStretch();
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    texts->addStretch();
    m_subtitle->setVisible(!options.subtitle.isEmpty());
    m_row->addLayout(texts, 1);
    // m_trailing is still null here, so this only appends. It has to come after the texts, because
    // setTrailing adds at the end of the row.
    setTrailing(options.trailing);
    setOnTap(std::move(options.onTap));
}

QString SettingRow::title() const
{
    return m_title->text();
}

QString SettingRow::subtitle() const
{
    return m_subtitle->text();
}

void SettingRow::setTitle(const QString &title)
{
    m_title->setText(title);
}

void SettingRow::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void SettingRow::setTrailing(QWidget *trailing)
{
    if (m_trailing) {
        // The gap before the old trailing view is the item just before it.
        const int index = m_row->indexOf(m_trailing);
        // takeAt hands over ownership of the gap, hence the delete; the layout drops a deleted
        // widget's item by itself. With a leading view the items are view, gap, texts, gap,
        // trailing: the index is 4 and item 3 is taken.
        delete m_row->takeAt(index - 1);
        delete m_trailing;
    }
    m_trailing = trailing;
    if (m_trailing) {
        m_row->addSpacing(trailingGap);
        m_row->addWidget(m_trailing, 0, Qt::AlignVCenter);
    }
}

void SettingRow::setOnTap(std::function<void()> onTap)
{
    m_tap.setAction(std::move(onTap));
}

void SettingRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QPainterPath shape;
    shape.addRect(rect());
    // Paints nothing while the row has no action.
    m_tap.paint(painter, shape, AppColorsX::c(this).text1);
}

} // namespace quillmar
