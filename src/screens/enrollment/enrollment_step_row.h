#pragma once

#include <QWidget>

class QStackedLayout;

namespace quillmar {

class IconView;
class StyledText;

// One step of an enrollment: a 28 by 28 marker (cross, check, spinner or empty circle) and
// its label, faint while the step lies ahead.
class EnrollmentStepRow : public QWidget {
    Q_OBJECT

public:
    enum class Marker { failed, done, running, ahead };

    explicit EnrollmentStepRow(const QString &label, QWidget *parent = nullptr);

    void setState(Marker marker, bool reached);
    Marker marker() const { return m_marker; }
    QString label() const;

private:
    Marker m_marker = Marker::ahead;
    QStackedLayout *m_markers;
    QWidget *m_circle;
    IconView *m_icon;
    QWidget *m_spinner;
    StyledText *m_label;
};

} // namespace quillmar
