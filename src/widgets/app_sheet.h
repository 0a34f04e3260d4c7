#pragma once

#include "widgets/navigator.h"

#include <QWidget>

#include <memory>

namespace quillmar {

// Holds the content of a sheet shown by showAppSheet, and tells views inside it so.
class SheetScope : public QWidget {
    Q_OBJECT

public:
    explicit SheetScope(std::unique_ptr<QWidget> content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }

    // True inside the content of a sheet shown by showAppSheet.
    static bool isDialog(const QWidget *context);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_content;
};

// The route of a sheet: its content centred over a veil that covers the routes below. A click on
// the veil asks the route to pop.
class SheetRoute : public Route {
    Q_OBJECT

public:
    static constexpr QRgb veilColour = 0x99060A0A;
    static constexpr int margin = 24;
    static constexpr int maxWidth = 440;
    static constexpr qreal cornerRadius = 28;

    // `lightVeil`: the veil in the light theme, where a page dimmed as in the dark one still
    // shows through clearly.
    explicit SheetRoute(std::unique_ptr<QWidget> content, QRgb lightVeil = veilColour);

    SheetScope *scope() const { return m_scope; }

private:
    SheetScope *m_scope;
};

// Shows `content` as a sheet over the window's routes and answers the value its route is popped
// with, or none when it closes otherwise (a click on the veil, Escape, the back button).
template<typename T = std::monostate>
QCoro::Task<std::optional<T>> showAppSheet(QWidget *context, std::unique_ptr<QWidget> content,
                                           QRgb lightVeil = SheetRoute::veilColour)
{
    Navigator *navigator = Navigator::rootOf(context);
    if (!navigator) {
        qWarning("showAppSheet: no navigator above the calling view");
        auto unanswered = std::make_shared<RouteCompletion>();
        unanswered->complete(std::nullopt);
        return awaitRouteResult<T>(std::move(unanswered));
    }
    return navigator->push<T>(std::make_unique<SheetRoute>(std::move(content), lightVeil));
}

} // namespace quillmar
