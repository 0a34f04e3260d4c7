#pragma once

#include <QWidget>

#include <memory>

namespace quillmar {

class ScreenContext;

// The first-run screen: what the program does, and the two ways to add an organisation.
class WelcomeScreen : public QWidget {
    Q_OBJECT

public:
    explicit WelcomeScreen(ScreenContext &context, QWidget *parent = nullptr);

private:
    void open(std::unique_ptr<QWidget> screen);

    ScreenContext &m_context;
};

} // namespace quillmar
