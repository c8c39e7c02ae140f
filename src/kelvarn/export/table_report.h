#pragma once
// Module kelvarn.export.table_report: tables as PNG and PDF reports. A report is a title, a few text
// lines and tables, each copied from a QTableWidget into a TableSnapshot (or built by hand). Both
// writers commit through a save file, so an existing file is replaced only by a complete new one.
//
// One look for both writers: a dark page (#061225) with light text; the title in bold at 20 px, the
// lines and tables at 14 px in a copy of the caller's font; each table under its caption in bold,
// a header row on #102943, rows 30 px high on alternating #07182A / #0D2239 with each cell's own
// background laid over, #24476B grid lines, texts centred. GUI thread only.

#include <map>
#include <utility>
#include <vector>

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include "kelvarn/base/json.h"

class QTableWidget;

namespace kelvarn::export_::table_report {

struct TableSnapshot
{
    QString title;
    QStringList headers;
    // One value per column: a text or a number, printed in its Python text form.
    std::vector<std::vector<Json>> rows;
    // Pixel widths; the writers overwrite them with the widths they lay out.
    std::vector<int> widths;
    std::map<std::pair<int, int>, QColor> colors; // (row, column) -> background
    int repeat_columns = 0;                       // leading columns the PDF repeats in every horizontal part
};

// Every row and column of the table, scrolled into view or not; the table is not changed. A column
// without a header item is a DataError.
TableSnapshot snapshot_table(const QTableWidget* table, const QString& title, int repeat_columns = 0);

// One PNG image. InputError when the image would be too large for one picture or cannot be
// allocated (both checked before anything is written); FileError when the file cannot be written.
void save_png(const QString& path, const QString& title, const QStringList& lines, std::vector<TableSnapshot>& tables,
              const QFont& font);
// A4 landscape pages at 96 dpi, one painted at a time; wide tables split into horizontal parts that
// each begin with the table's repeat_columns. FileError when the file or a page cannot be made.
void save_pdf(const QString& path, const QString& title, const QStringList& lines, std::vector<TableSnapshot>& tables,
              const QFont& font);

// A save file's write that stopped short (a full disk, a file size limit): Qt reports the part it
// wrote as success, so every writer checks the count itself and reports this.
inline constexpr const char* SHORT_WRITE =
    "파일을 끝까지 쓰지 못했습니다. 디스크 공간이나 파일 크기 제한을 확인하세요.";

// Limits of one PNG report.
inline constexpr int MAX_IMAGE_SIDE = 30000;
inline constexpr long long MAX_IMAGE_PIXELS = 40000000;
inline constexpr int MIN_IMAGE_WIDTH = 900;
inline constexpr int MIN_COLUMN_WIDTH = 86;

} // namespace kelvarn::export_::table_report
