#pragma once

#include "theme/app_icon.h"

#include <QWidget>

namespace quillmar {

class IconView;
class StyledText;

// A notice in an accent-tinted box: an icon beside the text.
class InfoBanner : public QWidget {
    Q_OBJECT

public:
    InfoBanner(const QString &text, AppIcon icon, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    AppIcon icon() const;

    // As high as the text needs at the width the banner has been given.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    IconView *m_icon;
    StyledText *m_text;
};

} // namespace quillmar
