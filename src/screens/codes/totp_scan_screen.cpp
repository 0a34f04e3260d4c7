/*
 * Turns a scanned setup QR code into a stored entry and pops its route with the answer. Captures
 * arrive in onDetect(), gated by m_busy: a refused code shows its reason and holds off further
 * scans until m_pause fires, while an added one closes the screen. The camera starts with the
 * screen and again on resume, and stops in other lifecycle states. Camera start, torch and manual
 * entry are coroutines that the screen may not outlive, so they check a QPointer before touching
 * members again.
 */
#include "screens/codes/totp_scan_screen.h"

#include "app/app_services.h"
#include "app/app_state.h"
#include "app/screen_context.h"
#include "platform/app_lifecycle.h"
#include "platform/qr_scanner.h"
#include "screens/codes/camera_error_view.h"
#include "screens/codes/totp_manual_screen.h"
#include "screens/screens_log.h"
#include "theme/theme_scope.h"
#include "widgets/icon_button.h"
#include "widgets/navigator.h"
#include "widgets/outside_text.h"
#include "widgets/q_button.h"
#include "widgets/scan_frame.h"
#include "widgets/scan_line.h"
#include "widgets/scanner_scrim.h"
#include "widgets/styled_text.h"
#include "widgets/timer_source.h"

#include <QPainter>

#include <algorithm>

namespace quillmar {

namespace {

constexpr QRgb cameraBlack = 0xFF050608;
// The top byte of a QRgb is its alpha: 0x73 is 115 of 255, so the buttons' fill is black at about
// 45%.
constexpr QRgb pillFill = 0x73000000;
constexpr int messageGap = 28;
constexpr int messageMargin = 40;
constexpr int edge = 20;

const QString hint = QStringLiteral("Point your camera at the QR code your service shows during two-factor setup.");

} // namespace

// Qt stacks later siblings above earlier ones, so the order of creation puts the scrim lowest,
// then the frame, the text and the buttons.
TotpScanScreen::TotpScanScreen(ScreenContext &context, QWidget *parent)
    : QWidget(parent), m_context(context), m_scanner(context.makeScanner()), m_pause(context.timers().create()),
      m_scrim(new ScannerScrim({}, this)), m_frame(new ScanFrame(200, this)),
      m_text(new StyledText(hint, TextStyle{.size = 13.5, .lineHeight = 1.45, .colour = QColor(255, 255, 255, 179)}, this)),
      m_cancel(new IconButton(AppIcon::arrowBack, QStringLiteral("Cancel"), [this] { close(std::nullopt); },
                              IconButtonOptions{.height = 40, .iconSize = 18, .colour = QColor(Qt::white),
                                                .fill = QColor::fromRgba(pillFill), .radius = 20,
                                                .label = QStringLiteral("Cancel")},
                              this)),
      m_torchButton(new IconButton(AppIcon::flashlightOff, QStringLiteral("Torch"), [this] { toggleTorch(); },
                                   IconButtonOptions{.height = 40, .iconSize = 20, .colour = QColor(Qt::white),
                                                     .fill = QColor::fromRgba(pillFill), .radius = 20},
                                   this)),
      m_manual(new QButton(QStringLiteral("Can't scan? Enter a setup key"), [this] { enterKey(); },
                           QButtonOptions{.variant = QButtonVariant::outlined}, this))
{
    // A camera view: dark whatever the app's theme, so the white texts and the outlined button read.
    new ThemeScope(this, AppTheme::dark());
    m_text->setAlignment(Qt::AlignHCenter);
    m_text->setObjectName(QStringLiteral("message"));

    // Ends the wait after a refusal. Until then onDetect() drops captures, so a code still in view
    // is not refused again with every picture.
    connect(m_pause.get(), &SourcedTimer::timeout, this, [this] { m_busy = false; });
    connect(m_scanner.get(), &platform::QrScanner::detected, this, &TotpScanScreen::onDetect);
    connect(&context.services().lifecycle(), &platform::AppLifecycle::stateChanged, this, &TotpScanScreen::onLifecycle);
    // Comes last because it may finish without suspending, and its place() call needs all the
    // widgets.
    startCamera();
}

// Defined here, where QrScanner and SourcedTimer are complete types; the header only declares
// them, and unique_ptr needs the full type to delete its object.
TotpScanScreen::~TotpScanScreen() = default;

QRectF TotpScanScreen::scanSquare(QSize size)
{
    // A width of 390 gives a side of 241.8; 300 would give 186 and is raised to 200, and 500 would
    // give 310 and is cut to 280.
    const qreal side = std::clamp(size.width() * 0.62, 200.0, 280.0);
    return {(size.width() - side) / 2, size.height() * 0.42 - side / 2, side, side};
}

// Starts the camera and shows the reason in the scan square if that fails. The catch blocks touch
// only locals, because the screen may be gone by the time start() ends.
QCoro::Task<> TotpScanScreen::startCamera()
{
    const QPointer<TotpScanScreen> self(this);
    std::optional<platform::ScannerErrorCode> failure;
    try {
        co_await m_scanner->start();
    } catch (const platform::ScannerException &error) {
        qCInfo(lcScreens) << "the camera did not start:" << error.what();
        failure = error.code();
    } catch (const std::exception &error) {
        qCWarning(lcScreens) << "the camera did not start:" << error.what();
        failure = platform::ScannerErrorCode::unavailable;
    }
    if (!self)
        co_return;
    // Each attempt drops the reason left by the one before, so a successful restart clears it and
    // a failed one does not stack a second view.
    delete std::exchange(m_cameraError, nullptr);
    if (failure) {
        m_cameraError = new CameraErrorView(*failure, this);
        // Created after the other children, it would lie on top of them, so it is moved to the
        // bottom. A child added to a visible parent also needs its own show().
        m_cameraError->lower();
        m_cameraError->show();
    }
    place();
}

void TotpScanScreen::onLifecycle(platform::AppLifecycleState state)
{
    if (state == platform::AppLifecycleState::resumed) {
        startCamera();
        return;
    }
    // The lambda captures nothing and takes the scanner as a parameter: the closure is a
    // temporary, so captures would be gone once the coroutine resumes.
    [](platform::QrScanner &scanner) -> QCoro::Task<> {
        try {
            co_await scanner.stop();
        } catch (const std::exception &error) {
            qCWarning(lcScreens) << "the camera did not stop:" << error.what();
        }
    }(*m_scanner);
}

void TotpScanScreen::onDetect(const platform::ScanCapture &capture)
{
    // Covered by another route (the manual entry screen, an invite) the scan waits: what it
    // added could be neither shown nor answered.
    const Route *route = Route::of(this);
    if (m_busy || !route || !route->isCurrent())
        return;
    // Takes the first code that has text and ignores the rest of the capture. With none, m_busy
    // stays clear and the next capture is looked at.
    const auto code = std::find_if(capture.codes.begin(), capture.codes.end(),
                                   [](const platform::ScannedCode &code) { return code.rawValue && !code.rawValue->isEmpty(); });
    if (code == capture.codes.end())
        return;
    m_busy = true;   // stays set after an added entry, so one scan adds one entry
    std::optional<QString> refusal;
    try {
        refusal = m_context.state().addTotpFromUri(*code->rawValue);
    } catch (const std::exception &error) {
        qCWarning(lcScreens) << "a scanned code entry could not be stored:" << error.what();
        refusal = QStringLiteral("The code could not be saved.");
    }
    if (!refusal) {
        if (!close(QStringLiteral("Code added")))
            m_busy = false;
        return;
    }
    m_message = withoutBidiControls(*refusal);
    showMessage();
    // The pause only frees scanning again; the refusal stays on screen after it.
    m_pause->start(std::chrono::milliseconds(retryPauseMs), false);
}

// The state and icon flip only once the scanner has switched, so a failed switch leaves both as
// they were.
QCoro::Task<> TotpScanScreen::toggleTorch()
{
    const QPointer<TotpScanScreen> self(this);
    try {
        co_await m_scanner->toggleTorch();
    } catch (const std::exception &error) {
        qCInfo(lcScreens) << "the torch did not switch:" << error.what();
        co_return;
    }
    if (!self)
        co_return;
    m_torch = !m_torch;
    m_torchButton->setIcon(m_torch ? AppIcon::flashlightOn : AppIcon::flashlightOff);
}

// While the manual screen is on top, this route is not current and onDetect() drops what the
// camera sees. An added entry's answer is passed on as this screen's own; a cancelled entry leaves
// the scan open.
QCoro::Task<> TotpScanScreen::enterKey()
{
    const QPointer<TotpScanScreen> self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    const std::optional<QString> added = co_await navigator->push<QString>(std::make_unique<TotpManualScreen>(m_context));
    if (self && added)
        close(added);
}

// Checks that this route is on top first, because popping while covered would take away the other
// screen. Without an answer the route pops empty.
bool TotpScanScreen::close(std::optional<QString> answer)
{
    Route *route = Route::of(this);
    if (!route || !route->isCurrent())
        return false;
    if (answer)
        route->navigator()->pop(*answer);
    else
        route->navigator()->pop();
    return true;
}

void TotpScanScreen::showMessage()
{
    if (m_message) {
        m_text->setText(*m_message);
        m_text->setStyle(TextStyle{.size = 13.5, .weight = 600, .lineHeight = 1.45, .colour = &AppColors::danger});
    } else {
        m_text->setText(hint);
        m_text->setStyle(TextStyle{.size = 13.5, .lineHeight = 1.45, .colour = QColor(255, 255, 255, 179)});
    }
    // A new text or weight can wrap to a different height, so the geometry is worked out again.
    place();
}

void TotpScanScreen::resizeEvent(QResizeEvent *)
{
    place();
}

// Stands in for a layout, so it must run after any change of size, message or camera error.
void TotpScanScreen::place()
{
    const QRectF square = scanSquare(size());
    // Without a camera the reason takes the picture's place inside the clear square, and
    // nothing sweeps across it.
    if (m_cameraError)
        m_cameraError->setGeometry(square.toRect());
    m_frame->scanLine()->setVisible(!m_cameraError);
    m_scrim->setGeometry(rect());
    m_scrim->setHole(square);
    m_frame->setFixedSize(square.size().toSize());
    m_frame->move(square.topLeft().toPoint());
    // Clamped at 0 for a window narrower than both margins. At 390 wide the text gets 390 - 80 =
    // 310.
    const int textWidth = qMax(0, width() - 2 * messageMargin);
    m_text->setGeometry(messageMargin, qRound(square.bottom()) + messageGap, textWidth, m_text->heightForWidth(textWidth));
    m_cancel->setGeometry(QRect(QPoint(edge, edge), m_cancel->sizeHint()));
    m_torchButton->setGeometry(QRect(QPoint(width() - edge - m_torchButton->sizeHint().width(), edge),
                                     m_torchButton->sizeHint()));
    const int buttonWidth = qMax(0, width() - 2 * edge);
    const int buttonHeight = m_manual->heightForWidth(buttonWidth);
    // The button's lower edge ends 20 + 4 = 24 above the bottom of the screen.
    m_manual->setGeometry(edge, height() - edge - 4 - buttonHeight, buttonWidth, buttonHeight);
}

void TotpScanScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(cameraBlack));
}

} // namespace quillmar
