#pragma once

#include "theme/text_style.h"

#include <QWidget>

class QTextLayout;

namespace quillmar {

struct AppColors;

// A centred paragraph of plain text in one style with one run in bold `text1`, such as a name
// inside a sentence. Nothing in it is read as markup.
class EmphasisText : public QWidget {
    Q_OBJECT

public:
    EmphasisText(const QString &before, const QString &emphasis, const QString &after, TextStyle style,
                 QWidget *parent = nullptr);

    QString text() const { return m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal layOut(QTextLayout &layout, qreal width, const AppColors *colours) const;

    QString m_text;
    int m_emphasisStart;
    int m_emphasisLength;
    TextStyle m_style;
};

} // namespace quillmar
