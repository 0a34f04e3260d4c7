#pragma once

#include <QWidget>

namespace quillmar {

class StyledText;

struct DetailRowOptions {
    QString value{};               // empty: none
    QWidget *trailing = nullptr;   // shown instead of the value; taken over
    bool divider = false;          // a `divider` line along the bottom
};

// A label at the start and a value (or a trailing view) at the end; the value gives way first.
class DetailRow : public QWidget {
    Q_OBJECT

public:
    explicit DetailRow(const QString &label, DetailRowOptions options = {}, QWidget *parent = nullptr);

    QString label() const;
    QString value() const;
    void setValue(const QString &value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StyledText *m_label;
    StyledText *m_value = nullptr;
    bool m_divider;
};

} // namespace quillmar
