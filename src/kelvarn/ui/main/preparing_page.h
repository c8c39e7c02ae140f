#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;

namespace kelvarn::main {

// The stand-in page of a tool that is not built yet: says so in Korean and keeps the five page keys,
// so the title bar's navigation works as it will with the real tool.
class PreparingPage : public QWidget
{
    Q_OBJECT
public:
    PreparingPage(const QString& title, const QStringList& nav, const QStringList& keys, QWidget* parent = nullptr);

    // Shows the page of `key` (one of `keys`) and emits pageChanged; other keys change nothing.
    void show_page(const QString& key);
    int page_index() const { return index_; }

signals:
    void pageChanged(int idx);

private:
    QStringList nav_;
    QStringList keys_;
    int index_ = 0;
    QLabel* page_label_;
};

// The ToolPage entry that builds a PreparingPage for the META entry of `key`.
struct ToolPage;
ToolPage preparing_tool_page(const QString& key);

} // namespace kelvarn::main
