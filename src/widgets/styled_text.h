#pragma once

#include "theme/text_style.h"
#include "widgets/text_block.h"

#include <QWidget>

#include <optional>

namespace quillmar {

// A run of plain text in a text style, wrapping to the width it is given. Texts from outside the
// program are never interpreted as markup.
class StyledText : public QWidget {
    Q_OBJECT

public:
    StyledText(const QString &text, const TextStyle &style, QWidget *parent = nullptr);
    StyledText(const QString &text, TextRole role, QWidget *parent = nullptr);

    QString text() const { return m_block.text(); }
    void setText(const QString &text);
    const TextStyle &style() const { return m_block.style(); }
    void setStyle(const TextStyle &style);
    void setColour(ColorRef colour);
    QColor colour() const;
    void setAlignment(Qt::Alignment alignment);
    // Cuts the text after `lines` lines with an ellipsis; 0: no limit.
    void setMaxLines(int lines);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void changed();

    TextBlock m_block;
};

} // namespace quillmar
