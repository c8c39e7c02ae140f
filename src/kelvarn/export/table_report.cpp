/*
 * Copies table widgets into plain snapshots and draws the snapshots as one PNG image or as a paged
 * PDF. Both savers first measure the columns, which writes the final widths back into the caller's
 * tables, and then pass a running y through the same drawing helpers. The PNG holds everything at
 * full size or is refused, while the PDF splits wide tables into column groups and long ones over
 * pages. Output passes through CheckedWrites into a QSaveFile, so the target path changes only at
 * the final commit and an earlier exception leaves it as it was.
 */
#include "kelvarn/export/table_report.h"

#include <algorithm>
#include <cstdint>

#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTableWidget>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"

namespace kelvarn::export_::table_report {
namespace {

constexpr int MARGIN = 24;
constexpr int PDF_MARGIN = 36;
constexpr int TITLE_HEIGHT = 34;
constexpr int LINE_HEIGHT = 22;
constexpr int CAPTION_HEIGHT = 28;
constexpr int HEADER_HEIGHT = 32;
constexpr int ROW_HEIGHT = 30;
constexpr int TABLE_GAP = 18;
// Total for both sides: centred text keeps about 12 px left and right.
constexpr int CELL_PADDING = 24;

const QColor PAGE(0x06, 0x12, 0x25);
const QColor TEXT(0xDC, 0xE6, 0xF5);
const QColor HEADER(0x10, 0x29, 0x43);
const QColor HEADER_TEXT(0xD6, 0xE6, 0xFA);
const QColor ROW(0x07, 0x18, 0x2A);
const QColor ALTERNATE(0x0D, 0x22, 0x39);
const QColor GRID(0x24, 0x47, 0x6B);

const char* const TOO_LARGE = "한 장의 이미지로 저장하기에는 표가 너무 큽니다. 조건을 좁히거나 PDF로 저장해 주세요.";
const char* const NO_MEMORY = "이미지 메모리를 확보하지 못했습니다. PDF로 저장해 주세요.";

// The fonts of one report: the caller's family at 14 px, bold for headers and captions.
struct Fonts
{
    // Pixel sizes rather than point sizes keep the text in the same units as the cell rectangles,
    // whatever the screen's resolution.
    explicit Fonts(const QFont& base) : text(base), bold(base), title(base)
    {
        text.setPixelSize(14);
        bold.setPixelSize(14);
        bold.setBold(true);
        title.setPixelSize(20);
        title.setBold(true);
    }
    QFont text, bold, title;
};

// Measuring and drawing both go through this, so a column's width fits the text that is really
// painted.
QString cell_text(const Json& value)
{
    return py::qs(py::str(value));
}

// Every column at least 86 px, its stored width, and its widest text plus padding; written back.
void lay_out_widths(TableSnapshot& table, const Fonts& fonts)
{
    const QFontMetrics text(fonts.text);
    const QFontMetrics bold(fonts.bold);
    const int columns = int(table.headers.size());
    std::vector<int> widths(std::size_t(columns), MIN_COLUMN_WIDTH);
    for (int c = 0; c < columns; ++c) {
        int& w = widths[std::size_t(c)];
        // The stored widths may be fewer than the headers; a column without one starts from the
        // minimum. A header 100 px wide with a stored width of 90 gives 124.
        if (std::size_t(c) < table.widths.size())
            w = std::max(w, table.widths[std::size_t(c)]);
        w = std::max(w, bold.horizontalAdvance(table.headers[c]) + CELL_PADDING);
    }
    // Values past the last header are ignored here and are not drawn either; a row may also be
    // shorter than the headers.
    for (const auto& row : table.rows)
        for (int c = 0; c < std::min(columns, int(row.size())); ++c)
            widths[std::size_t(c)] =
                std::max(widths[std::size_t(c)], text.horizontalAdvance(cell_text(row[std::size_t(c)])) + CELL_PADDING);
    // From here on there is one width per header. total_width and the drawing helpers index this
    // vector unchecked, so they must run after this function.
    table.widths = std::move(widths);
}

// Sums in 64 bits, so that very wide tables reach the callers' size checks without overflowing.
std::int64_t total_width(const TableSnapshot& table, const std::vector<int>& columns)
{
    std::int64_t w = 0;
    for (int c : columns)
        w += table.widths[std::size_t(c)];
    return w;
}

std::vector<int> all_columns(const TableSnapshot& table)
{
    std::vector<int> out(std::size_t(table.headers.size()));
    for (std::size_t c = 0; c < out.size(); ++c)
        out[c] = int(c);
    return out;
}

// Draws the given columns side by side from x, in the order of the list, so one function serves a
// whole table and a horizontal part of it.
void draw_header(QPainter& p, const TableSnapshot& table, const std::vector<int>& columns, int x, int y,
                 const Fonts& fonts)
{
    p.setFont(fonts.bold);
    for (int c : columns) {
        const QRect cell(x, y, table.widths[std::size_t(c)], HEADER_HEIGHT);
        p.fillRect(cell, HEADER);
        p.setPen(GRID);
        // A one-pixel outline is painted one pixel beyond the rectangle's width and height; the
        // adjustment keeps it inside the cell.
        p.drawRect(cell.adjusted(0, 0, -1, -1));
        p.setPen(HEADER_TEXT);
        p.drawText(cell, Qt::AlignCenter, table.headers[c]);
        x += cell.width();
    }
}

// r and the column numbers are positions in the whole table, not on the page, so stripes and cell
// colours stay the same across page breaks and horizontal parts.
void draw_row(QPainter& p, const TableSnapshot& table, const std::vector<int>& columns, std::size_t r, int x, int y,
              const Fonts& fonts)
{
    p.setFont(fonts.text);
    const auto& values = table.rows[r];
    for (int c : columns) {
        const QRect cell(x, y, table.widths[std::size_t(c)], ROW_HEIGHT);
        p.fillRect(cell, r % 2 ? ALTERNATE : ROW);
        // Painted over the stripe, so a partly transparent colour blends with it; cells without an
        // entry keep the stripe.
        if (const auto it = table.colors.find({int(r), c}); it != table.colors.end())
            p.fillRect(cell, it->second);
        p.setPen(GRID);
        p.drawRect(cell.adjusted(0, 0, -1, -1));
        p.setPen(TEXT);
        // A short row still gets its missing cells' background and frame, just no text.
        if (std::size_t(c) < values.size())
            p.drawText(cell, Qt::AlignCenter, cell_text(values[std::size_t(c)]));
        x += cell.width();
    }
}

void draw_caption(QPainter& p, const QString& caption, int x, int y, const Fonts& fonts)
{
    p.setFont(fonts.bold);
    p.setPen(TEXT);
    // The rectangle is made very wide so that it does not cut a long caption itself; the text is
    // not wrapped.
    p.drawText(QRect(x, y, 100000, CAPTION_HEIGHT), Qt::AlignLeft | Qt::AlignVCenter, caption);
}

// The title and the lines; returns the y below them.
int draw_heading(QPainter& p, const QString& title, const QStringList& lines, int x, int y, const Fonts& fonts)
{
    p.setPen(TEXT);
    p.setFont(fonts.title);
    p.drawText(QRect(x, y, 100000, TITLE_HEIGHT), Qt::AlignLeft | Qt::AlignVCenter, title);
    y += TITLE_HEIGHT;
    p.setFont(fonts.text);
    for (const QString& line : lines) {
        p.drawText(QRect(x, y, 100000, LINE_HEIGHT), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += LINE_HEIGHT;
    }
    // Each line takes LINE_HEIGHT even when empty, which save_png counts on when it works out the
    // image height.
    return y;
}

// Horizontal parts of a table no wider than `available`: each starts with the repeated columns and
// holds at least one more.
std::vector<std::vector<int>> horizontal_parts(const TableSnapshot& table, int available)
{
    const int columns = int(table.headers.size());
    std::vector<int> all = all_columns(table);
    if (total_width(table, all) <= available || columns == 0)
        return {all};
    // Keeps the iterator range below valid for a negative count or one above the number of
    // columns.
    const int repeat = std::clamp(table.repeat_columns, 0, columns);
    std::vector<int> head(all.begin(), all.begin() + repeat);
    const std::int64_t head_width = total_width(table, head);
    std::vector<std::vector<int>> parts;
    // Widths 100, 200, 200, 200 with one repeated column and 500 available give columns 0, 1, 2
    // (exactly 500) and then 0, 3.
    for (int c = repeat; c < columns;) {
        std::vector<int> part = head;
        std::int64_t width = head_width + table.widths[std::size_t(c)];
        // Taken without a width test, so every pass moves c on and the loop ends even when a
        // single column exceeds the available width.
        part.push_back(c++);
        while (c < columns && width + table.widths[std::size_t(c)] <= available) {
            width += table.widths[std::size_t(c)];
            part.push_back(c++);
        }
        parts.push_back(std::move(part));
    }
    // Happens when the repeated columns are all the columns: the loop never runs, and the head is
    // the whole table.
    if (parts.empty())
        parts.push_back(head);
    return parts;
}

// The index counts from 0 and the caption from 1: index 0 of 3 adds "(1/3)". A table in one part
// keeps its plain title.
QString part_caption(const QString& title, std::size_t index, std::size_t count)
{
    if (count <= 1)
        return title;
    return QStringLiteral("%1 (%2/%3)").arg(title).arg(index + 1).arg(count);
}

// Passes writes on to the save file and remembers one that stopped short, which Qt itself would let
// through to a successful commit of a truncated file.
class CheckedWrites : public QIODevice
{
public:
    // Opens itself, ready for a writer to use. Being unbuffered, it hands each write on at once,
    // so failed() is current. It only refers to the target, which must outlive it.
    explicit CheckedWrites(QIODevice& target) : target_(target) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    bool failed() const { return failed_; }

protected:
    // Write-only device: every read reports an error.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        // A partial write counts as a failure too. The flag is never cleared, so a later write
        // that succeeds cannot hide the gap.
        if (target_.write(data, size) == size)
            return size;
        failed_ = true;
        return -1;
    }

private:
    QIODevice& target_;
    bool failed_ = false;
};

// Unbuffered, so a write error shows up in the write call that CheckedWrites watches and not in a
// later flush.
void open_save_file(QSaveFile& file)
{
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileError(py::u8(file.errorString()));
}

// Call it once the encoder or PDF writer has finished, as bytes may still come until then. When it
// throws for a short write, the QSaveFile is destroyed uncommitted and discards its temporary
// file.
void commit(QSaveFile& file, const CheckedWrites& writes)
{
    if (writes.failed())
        throw FileError(SHORT_WRITE);
    if (!file.commit())
        throw FileError(py::u8(file.errorString()));
}

} // namespace

// Reads the widget's current state by value, so the result can be drawn later without the widget.
// A column without a header item raises DataError, with the column counted from 1 in the message.
TableSnapshot snapshot_table(const QTableWidget* table, const QString& title, int repeat_columns)
{
    TableSnapshot snapshot;
    snapshot.title = title;
    snapshot.repeat_columns = repeat_columns;
    const int columns = table->columnCount();
    for (int c = 0; c < columns; ++c) {
        const QTableWidgetItem* header = table->horizontalHeaderItem(c);
        if (!header)
            throw DataError("표의 " + std::to_string(c + 1) + "번째 열에 머리글이 없습니다.");
        snapshot.headers << header->text();
        snapshot.widths.push_back(table->columnWidth(c));
    }
    snapshot.rows.reserve(std::size_t(table->rowCount()));
    for (int r = 0; r < table->rowCount(); ++r) {
        std::vector<Json> row;
        row.reserve(std::size_t(columns));
        for (int c = 0; c < columns; ++c) {
            const QTableWidgetItem* item = table->item(r, c);
            // A cell without an item becomes an empty string, which keeps each row as long as the
            // headers.
            row.emplace_back(item ? py::u8(item->text()) : std::string());
            // Only cells with a background brush of their own get an entry; the rest fall back to
            // the row stripes.
            if (item && item->background().style() != Qt::NoBrush)
                snapshot.colors[{r, c}] = item->background().color();
        }
        snapshot.rows.push_back(std::move(row));
    }
    return snapshot;
}

// Measures everything first, because the image needs its full size before anything can be painted,
// then draws and encodes it.
void save_png(const QString& path, const QString& title, const QStringList& lines, std::vector<TableSnapshot>& tables,
              const QFont& font)
{
    const Fonts fonts(font);
    const QFontMetrics text(fonts.text);
    const QFontMetrics bold(fonts.bold);
    std::int64_t content = QFontMetrics(fonts.title).horizontalAdvance(title);
    for (const QString& line : lines)
        content = std::max<std::int64_t>(content, text.horizontalAdvance(line));
    std::int64_t height = 2 * MARGIN + TITLE_HEIGHT + std::int64_t(lines.size()) * LINE_HEIGHT;
    for (TableSnapshot& table : tables) {
        lay_out_widths(table, fonts);
        content = std::max(content, total_width(table, all_columns(table)));
        content = std::max<std::int64_t>(content, bold.horizontalAdvance(table.title));
        // Must match the y steps of the drawing loop below. One heading line and one table of 10
        // rows need 104 + 378 = 482 px.
        height += TABLE_GAP + CAPTION_HEIGHT + HEADER_HEIGHT + std::int64_t(table.rows.size()) * ROW_HEIGHT;
    }
    const std::int64_t width = std::max<std::int64_t>(MIN_IMAGE_WIDTH, content + 2 * MARGIN);
    // The sides are tested first, so the area is computed only for sides within the limit, and the
    // narrowing to int comes after the check.
    if (width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE || width * height > MAX_IMAGE_PIXELS)
        throw InputError(TOO_LARGE);

    QImage image(int(width), int(height), QImage::Format_RGB32);
    // Qt reports a failed allocation as a null image, not as an exception.
    if (image.isNull())
        throw InputError(NO_MEMORY);
    image.fill(PAGE);
    {
        // The painter's block ends before the image is encoded, so painting is finished by then.
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        int y = draw_heading(p, title, lines, MARGIN, MARGIN, fonts);
        for (const TableSnapshot& table : tables) {
            y += TABLE_GAP;
            draw_caption(p, table.title, MARGIN, y, fonts);
            y += CAPTION_HEIGHT;
            const std::vector<int> columns = all_columns(table);
            draw_header(p, table, columns, MARGIN, y, fonts);
            y += HEADER_HEIGHT;
            for (std::size_t r = 0; r < table.rows.size(); ++r, y += ROW_HEIGHT)
                draw_row(p, table, columns, r, MARGIN, y, fonts);
        }
    }

    QSaveFile file(path);
    open_save_file(file);
    CheckedWrites writes(file);
    // A failed write is left for commit to report as a short write; this message covers encoder
    // failures with no failed write.
    if (!image.save(&writes, "PNG") && !writes.failed())
        throw FileError("PNG 저장에 실패했습니다.");
    commit(file, writes);
}

void save_pdf(const QString& path, const QString& title, const QStringList& lines, std::vector<TableSnapshot>& tables,
              const QFont& font)
{
    // The PDF's text layer maps glyphs back to characters through the font's character map; a shaped
    // form outside it (Noto Sans CJK's digits after Latin letters) would be painted but read as blank.
    QFont unshaped(font);
    unshaped.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    const Fonts fonts(unshaped);
    QSaveFile file(path);
    open_save_file(file);
    CheckedWrites writes(file);
    {
        QPdfWriter writer(&writes);
        // At 96 dpi an A4 landscape page is about 1122 by 793 units, so the pixel constants and
        // font sizes serve the PDF unchanged.
        writer.setResolution(96);
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Kelvarn"));
        // Declared after the writer, so it is destroyed first, also when an exception leaves the
        // block.
        QPainter p;
        if (!p.begin(&writer))
            throw FileError("PDF 출력 장치를 열지 못했습니다.");
        p.setRenderHint(QPainter::TextAntialiasing);
        // Read after the page layout is set, since the writer's size depends on it.
        const QRect page(0, 0, writer.width(), writer.height());
        const int bottom = page.height() - PDF_MARGIN;
        const int available = page.width() - 2 * PDF_MARGIN;
        p.fillRect(page, PAGE);
        auto new_page = [&] {
            if (!writer.newPage()) {
                p.end();
                throw FileError("PDF 페이지를 생성하지 못했습니다.");
            }
            // A new page starts without a background, so it is filled before anything else is
            // drawn on it.
            p.fillRect(page, PAGE);
            return PDF_MARGIN;
        };

        int y = draw_heading(p, title, lines, PDF_MARGIN, PDF_MARGIN, fonts);
        for (TableSnapshot& table : tables) {
            lay_out_widths(table, fonts);
            const auto parts = horizontal_parts(table, available);
            for (std::size_t part = 0; part < parts.size(); ++part) {
                const std::vector<int>& columns = parts[part];
                y += TABLE_GAP;
                // Caption, header and one row need 90 units together; with less room left the part
                // starts on a new page, so its heading is not stranded at the foot.
                if (y + CAPTION_HEIGHT + HEADER_HEIGHT + ROW_HEIGHT > bottom)
                    y = new_page();
                draw_caption(p, part_caption(table.title, part, parts.size()), PDF_MARGIN, y, fonts);
                y += CAPTION_HEIGHT;
                draw_header(p, table, columns, PDF_MARGIN, y, fonts);
                y += HEADER_HEIGHT;
                for (std::size_t r = 0; r < table.rows.size(); ++r) {
                    // A row ending exactly at the bottom margin still fits. After a break the
                    // column header is repeated, but the caption is not.
                    if (y + ROW_HEIGHT > bottom) {
                        y = new_page();
                        draw_header(p, table, columns, PDF_MARGIN, y, fonts);
                        y += HEADER_HEIGHT;
                    }
                    draw_row(p, table, columns, r, PDF_MARGIN, y, fonts);
                    y += ROW_HEIGHT;
                }
            }
        }
        // Ending the painter completes the document, and the block then destroys the writer, so
        // its last bytes have passed through CheckedWrites before commit looks at the flag.
        if (!p.end())
            throw FileError("PDF 페이지를 생성하지 못했습니다.");
    }
    commit(file, writes);
}

} // namespace kelvarn::export_::table_report
