#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace quillmar {

class CameraErrorView;
class IconButton;
class QButton;
class ScanFrame;
class ScannerScrim;
class ScreenContext;
class SourcedTimer;
class StyledText;

namespace platform {
class QrScanner;
struct ScanCapture;
enum class AppLifecycleState;
}

// Adds a one-time-code entry from the QR code a service shows during two-factor setup. Its
// route answers "Code added", the manual screen's answer when the key was typed there instead,
// or nothing.
class TotpScanScreen : public QWidget {
    Q_OBJECT

public:
    static constexpr int retryPauseMs = 1200;

    explicit TotpScanScreen(ScreenContext &context, QWidget *parent = nullptr);
    ~TotpScanScreen() override;

    // The scan square in a screen of `size`: 62% of the width within 200 to 280, centred
    // across, its centre at 42% of the height.
    static QRectF scanSquare(QSize size);

    // The message under the scan window; empty when the hint shows.
    QString message() const { return m_message.value_or(QString()); }
    bool torchOn() const { return m_torch; }
    CameraErrorView *cameraError() const { return m_cameraError; }
    ScanFrame *scanFrame() const { return m_frame; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> startCamera();
    QCoro::Task<> toggleTorch();
    QCoro::Task<> enterKey();
    void onLifecycle(platform::AppLifecycleState state);
    void onDetect(const platform::ScanCapture &capture);
    void showMessage();
    void place();
    // False when another route covers this one, which then stays.
    bool close(std::optional<QString> answer);

    ScreenContext &m_context;
    std::unique_ptr<platform::QrScanner> m_scanner;
    std::unique_ptr<SourcedTimer> m_pause;
    CameraErrorView *m_cameraError = nullptr;   // a child; none while the camera runs
    ScannerScrim *m_scrim;
    ScanFrame *m_frame;
    StyledText *m_text;
    IconButton *m_cancel;
    IconButton *m_torchButton;
    QButton *m_manual;
    bool m_busy = false;
    bool m_torch = false;
    std::optional<QString> m_message;
};

} // namespace quillmar
