#pragma once

#include <QWidget>

namespace quillmar {

// The module's root view: everything the module shows lives below it.
class App : public QWidget {
    Q_OBJECT

public:
    explicit App(QWidget *parent = nullptr);
};

} // namespace quillmar
