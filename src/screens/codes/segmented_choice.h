#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace quillmar {

// A labelled row of mutually exclusive choices; the chosen one is filled with the accent. No
// choice is highlighted when the value shown is none of them.
class SegmentedChoice : public QWidget {
    Q_OBJECT

public:
    SegmentedChoice(const QString &label, const QStringList &choices, std::function<void(int)> onChosen,
                    QWidget *parent = nullptr);

    std::optional<int> selected() const { return m_selected; }
    void setSelected(std::optional<int> index);
    // The choice's tappable segment, for keyboard and tests.
    QWidget *segment(int index) const { return m_segments.at(index); }

private:
    QList<QWidget *> m_segments;
    std::optional<int> m_selected;
};

} // namespace quillmar
