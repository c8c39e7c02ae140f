/*
 * Builds a placeholder page for a tool and wraps it in a ToolPage, whose callbacks take a plain
 * QWidget and cast it back. A page key becomes its position in the key list; that position picks
 * the navigation text, is stored, and goes out through pageChanged.
 */
#include "kelvarn/ui/main/preparing_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "kelvarn/ui/main/tool_table.h"

namespace kelvarn::main {

PreparingPage::PreparingPage(const QString& title, const QStringList& nav, const QStringList& keys, QWidget* parent)
    : QWidget(parent), nav_(nav), keys_(keys)
{
    // The object names here and below are the selectors of the style sheet; changing one side
    // alone drops the styling.
    setObjectName(QStringLiteral("preparingPage"));
    setStyleSheet(QStringLiteral("#preparingPage{background:#061225;}"
                                 "#preparingTitle{font-size:22px;font-weight:900;color:#F6F8FF;}"
                                 "#preparingText{font-size:14px;color:#8FA8C9;}"
                                 "#preparingStep{font-size:12px;color:#73D9FF;}"));
    // A QWidget subclass doesn't paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->addStretch(1);
    auto* heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("preparingTitle"));
    auto* text = new QLabel(QStringLiteral("이 도구는 지금 준비 중입니다. 다음 업데이트에서 만나요."));
    text->setObjectName(QStringLiteral("preparingText"));
    page_label_ = new QLabel;
    page_label_->setObjectName(QStringLiteral("preparingStep"));
    for (QLabel* label : {heading, text, page_label_}) {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    layout->addStretch(1);
    // value(0) gives an empty text for an empty list, where indexing would fail.
    page_label_->setText(nav_.value(0).trimmed());
}

void PreparingPage::show_page(const QString& key)
{
    const int idx = int(keys_.indexOf(key));
    if (idx < 0)
        return;
    // Stored before the signal, so a slot that asks page_index already gets the new page. Showing
    // the current page again emits too.
    index_ = idx;
    page_label_->setText(nav_.value(idx).trimmed());
    emit pageChanged(idx);
}

ToolPage preparing_tool_page(const QString& key)
{
    ToolPage entry;
    // The key is captured by value because the callback outlives this call. A key without a META
    // entry gives an untitled page that ignores every show_page.
    entry.create = [key](QWidget* stack) -> QWidget* {
        const ToolMeta* meta = meta_of(key);
        auto* page = meta ? new PreparingPage(meta->title, meta->nav, meta->keys, stack)
                          : new PreparingPage(QString(), {}, {}, stack);
        return page;
    };
    entry.page_index = [](QWidget* page) {
        auto* p = qobject_cast<PreparingPage*>(page);
        return p ? p->page_index() : 0;
    };
    entry.show_page = [](QWidget* page, const QString& k) {
        if (auto* p = qobject_cast<PreparingPage*>(page))
            p->show_page(k);
    };
    // The connection ends with either the page or the context, so the slot doesn't outlive what it
    // serves.
    entry.follow_pages = [](QWidget* page, QObject* context, std::function<void(int)> slot) {
        if (auto* p = qobject_cast<PreparingPage*>(page))
            QObject::connect(p, &PreparingPage::pageChanged, context, std::move(slot));
    };
    return entry;
}

} // namespace kelvarn::main
