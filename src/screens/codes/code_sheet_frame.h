#pragma once

#include <QWidget>

#include <any>
#include <optional>

namespace quillmar {

// The surface of the codes screen's sheets: an optional title and subtitle above the content.
// Sheets always show as dialogs here, so the frame has no drag handle.
class CodeSheetFrame : public QWidget {
    Q_OBJECT

public:
    CodeSheetFrame(std::optional<QString> title, std::optional<QString> subtitle, QWidget *content,
                   QWidget *parent = nullptr);

    // Pops the sheet's route with `answer`, when the sheet is still the top route.
    void answer(std::any value);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quillmar
