#pragma once

#include "platform/qr_scanner.h"

#include <QWidget>

namespace quillmar {

class StyledText;

// Takes the camera picture's place in the scan square when the camera cannot be used: why, and
// that the key can still be typed.
class CameraErrorView : public QWidget {
    Q_OBJECT

public:
    explicit CameraErrorView(platform::ScannerErrorCode code, QWidget *parent = nullptr);

    QString title() const;
    QString text() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_orb;
    StyledText *m_title;
    StyledText *m_text;
};

} // namespace quillmar
