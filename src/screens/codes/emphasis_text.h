#pragma once

#include "theme/text_style.h"

#include <QWidget>

class QTextLayout;

namespace quillmar {

// Centred plain text in one style with one run of it in bold primary text. Nothing in it is read
// as markup, so the bold run may come from outside.
class EmphasisText : public QWidget {
    Q_OBJECT

public:
    EmphasisText(const QString &before, const QString &emphasised, const QString &after, const TextStyle &style,
                 QWidget *parent = nullptr);

    QString text() const { return m_text; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Lays the text out for `width` into `layout`, in the colours of `colors`; answers its height.
    qreal layOut(QTextLayout &layout, qreal width, const AppColors &colors) const;

    QString m_text;
    int m_emphasisStart;
    int m_emphasisLength;
    TextStyle m_style;
};

} // namespace quillmar
