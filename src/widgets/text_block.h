#pragma once

#include "theme/text_style.h"

#include <QSizeF>
#include <QString>
#include <QTextLayout>

#include <memory>

class QPainter;

namespace quillmar {

// Plain text laid out in one style: wrapped at word boundaries to a width, lines spaced by the
// style's line height (the extra space shared above and below in proportion to the font's ascent
// and descent), optionally cut to a number of lines with an ellipsis.
class TextBlock {
public:
    TextBlock(QString text = {}, TextStyle style = {});

    const QString &text() const { return m_text; }
    void setText(QString text);
    const TextStyle &style() const { return m_style; }
    void setStyle(TextStyle style);
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return m_alignment; }
    // 0: no limit.
    void setMaxLines(int lines);
    int maxLines() const { return m_maxLines; }

    // The size of the text laid out for `width`.
    QSizeF size(qreal width) const;
    // The width of the widest line when nothing wraps.
    qreal naturalWidth() const;
    // The width of the longest word: less makes words break.
    qreal minimumWidth() const;
    qreal lineBoxHeight() const;

    void paint(QPainter &painter, const QRectF &rect, const QColor &colour) const;

private:
    struct Laid {
        qreal width = -1;
        std::unique_ptr<QTextLayout> layout;
        int lines = 0;
        QString elidedLast;   // the last line's text when the text was cut
    };

    const Laid &laidOut(qreal width) const;
    void invalidate();

    QString m_text;
    TextStyle m_style;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    int m_maxLines = 0;
    QFont m_font;
    mutable Laid m_laid;
    mutable qreal m_naturalWidth = -1;
    mutable qreal m_minimumWidth = -1;
};

} // namespace quillmar
