#pragma once

#include <QWidget>

namespace quillmar {

class ScreenContext;

// The three ways to add an organisation: the browser sign-in, an activation code, an invite link.
class AddAccountScreen : public QWidget {
    Q_OBJECT

public:
    explicit AddAccountScreen(ScreenContext &context, QWidget *parent = nullptr);

private:
    void open(std::unique_ptr<QWidget> screen);

    ScreenContext &m_context;
};

} // namespace quillmar
