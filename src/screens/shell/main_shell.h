#pragma once

#include <QWidget>

#include <array>
#include <memory>

class QKeyEvent;
class QStackedWidget;

namespace quillmar {

class ScreenContext;
class ShellTabRow;

// The program's home once an organisation is enrolled: a side bar with the four tabs and the
// selected tab's screen beside it. The tab screens are built with the shell and kept while
// hidden, so each keeps its scroll position, fields and data. Ctrl+1 to Ctrl+4 switch tabs.
class MainShell : public QWidget {
    Q_OBJECT

public:
    static constexpr int sideBarWidth = 172;
    static constexpr int tabCount = 4;
    // Home, Activity, Codes and Settings, in this order.
    using TabScreens = std::array<std::unique_ptr<QWidget>, tabCount>;

    MainShell(ScreenContext &context, TabScreens screens, int initialTab = 0, QWidget *parent = nullptr);
    ~MainShell() override;

    int currentTab() const;
    QWidget *tabScreen(int index) const;
    ShellTabRow *tabRow(int index) const { return m_rows[std::size_t(index)]; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void selectTab(int index);
    // The tab a key selects, when it is one of the shell's tab keys and nothing covers the shell.
    int tabForKey(QObject *receiver, const QKeyEvent &key) const;
    // Another route, the push sheet or the lock lies over the shell.
    bool coveredAbove() const;

    ScreenContext &m_context;
    QStackedWidget *m_tabs;
    std::array<ShellTabRow *, tabCount> m_rows{};
};

} // namespace quillmar
