#pragma once

#include <QWidget>

namespace quillmar {

// The Home tab before its accounts are loaded: placeholder blocks in the shape of the list.
class LoadingSkeleton : public QWidget {
    Q_OBJECT

public:
    explicit LoadingSkeleton(QWidget *parent = nullptr);
};

} // namespace quillmar
