#pragma once

#include "theme/app_icon.h"
#include "theme/color_ref.h"

#include <QWidget>

namespace quillmar {

class StyledText;

// A notice tinted with one colour: an icon and the text in that colour.
class CodeNotice : public QWidget {
    Q_OBJECT

public:
    CodeNotice(const QString &text, AppIcon icon, ColorRef colour, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ColorRef m_colour;
    StyledText *m_text;
};

} // namespace quillmar
