#include "kelvarn/shared/result_view/whole_titles.h"

#include <algorithm>

#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>

namespace kelvarn::shared::result_view {

namespace {

// A sheet's padding of a section is taken off once for the label's place and once more where the
// label is drawn, and its bold weight is not in the header's own metrics: the plain header sizes a
// section for a title narrower than the one painted, which then shows cut on both sides.
class TitleHeader : public QHeaderView
{
public:
    TitleHeader(QWidget* parent, int filling) : QHeaderView(Qt::Horizontal, parent), filling_(filling)
    {
        if (filling_ < 0)
            return;
        connect(this, &QHeaderView::sectionResized, this, [this](int logical) {
            if (logical != filling_)
                fill();
        });
        connect(this, &QHeaderView::sectionCountChanged, this, [this] { fill(); });
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QHeaderView::resizeEvent(event);
        fill();
    }

    QSize sectionSizeFromContents(int logical) const override
    {
        QSize size = QHeaderView::sectionSizeFromContents(logical);
        if (model() == nullptr)
            return size;
        try {
            QStyleOptionHeader option;
            initStyleOption(&option);
            option.section = logical;
            option.text = model()->headerData(logical, orientation(), Qt::DisplayRole).toString();
            constexpr int wide = 10000;
            option.rect = QRect(0, 0, wide, std::max(size.height(), 1));
            const QRect label = style()->subElementRect(QStyle::SE_HeaderLabel, &option, this);
            const int inset = std::max(0, wide - label.width());
            QFont bold = font();
            bold.setWeight(std::max(bold.weight(), QFont::Bold));
            int needed = QFontMetrics(bold).horizontalAdvance(option.text) + 2 * inset;
            if (isSortIndicatorShown())
                needed += style()->pixelMetric(QStyle::PM_HeaderMarkSize, &option, this) +
                          style()->pixelMetric(QStyle::PM_HeaderMargin, &option, this);
            size.setWidth(std::max(size.width(), needed));
        } catch (...) {
            // Sizing asks this inside the layout: the plain size stands.
        }
        return size;
    }

private:
    void fill()
    {
        if (filling_ < 0 || filling_ >= count() || isSectionHidden(filling_) || filling_depth_ != 0)
            return;
        ++filling_depth_;
        int others = 0;
        for (int logical = 0; logical < count(); ++logical)
            if (logical != filling_ && !isSectionHidden(logical))
                others += sectionSize(logical);
        const int wanted = std::max(sectionSizeFromContents(filling_).width(), width() - others);
        if (sectionSize(filling_) != wanted)
            resizeSection(filling_, wanted);
        --filling_depth_;
    }

    int filling_;
    int filling_depth_ = 0;
};

} // namespace

void whole_titles(QTableView* table, int filling)
{
    if (table == nullptr)
        return;
    QHeaderView* old = table->horizontalHeader();
    auto* header = new TitleHeader(table, filling);
    if (old != nullptr) {
        header->setSectionsClickable(old->sectionsClickable());
        header->setHighlightSections(old->highlightSections());
        header->setDefaultAlignment(old->defaultAlignment());
        header->setStretchLastSection(old->stretchLastSection());
        header->setObjectName(old->objectName());
    }
    table->setHorizontalHeader(header);
}

} // namespace kelvarn::shared::result_view
