#pragma once

#include <QPointer>
#include <QWidget>

namespace quillmar {

class PushSheet;
class ScreenContext;

// Shows its content (the navigator) and, while a sign-in request is open, the push sheet over
// all of it. While the sheet shows, the content is hidden behind a picture of itself, so that
// nothing beneath can be clicked, focused or reached by a key or shortcut.
class PushOverlayHost : public QWidget {
    Q_OBJECT

public:
    // `content` is taken over.
    PushOverlayHost(ScreenContext &context, QWidget *content, QWidget *parent = nullptr);
    ~PushOverlayHost() override;

    QWidget *content() const { return m_content; }
    // The sheet shown now, or null.
    PushSheet *sheet() const;
    // Whether the sheet is up, so that keys meant for the screens beneath must be ignored.
    bool isShowing() const;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void follow();
    void openSheet();
    void closeSheet();
    void keepFocus(QWidget *now);
    QImage picture() const;
    void retakePicture();

    ScreenContext &m_context;
    QMetaObject::Connection m_focusWatch;
    QPointer<QWidget> m_content;
    QPointer<PushSheet> m_sheet;
    QPointer<QWidget> m_focusBeforeSheet;
    bool m_closeQueued = false;
    bool m_retakeQueued = false;
};

} // namespace quillmar
