// The outfit finder's preview panel beside the results and the detail dialog of one result.
#include <exception>
#include <string>

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include "kelvarn/base/py.h"
#include "kelvarn/core/coordi_catalog/coordi_catalog.h"
#include "kelvarn/core/coordi_engine/coordi_engine.h"
#include "kelvarn/shared/bounded_label.h"
#include "kelvarn/shared/dark_surfaces.h"
#include "kelvarn/shared/remote_image_label.h"
#include "kelvarn/ui/coordi_module/coordi_module.h"
#include "kelvarn/ui/coordi_picker/coordi_picker.h"
#include "kelvarn/ui/dialog_theme/tarn_dialog.h"

namespace kelvarn::ui::coordi_module {

namespace catalog = core::coordi_catalog;
using coordi_picker::OutfitStage;
using shared::bounded_label::BoundedLabel;
using shared::bounded_label::Fit;

namespace {

// Lies in the unnamed namespace, as does the function of the same name in coordi_page.cpp, so the
// two do not clash at link time. The input is read as UTF-8.
QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// Makes any JSON value fit for a label: a string comes back as it is, null gives the fallback, and
// other kinds go through py::str. The fallback is empty unless the caller passes one.
std::string text_of(const Json& value, const std::string& fallback = std::string())
{
    if (value.is_string())
        return value.get<std::string>();
    return value.is_null() ? fallback : py::str(value);
}

// A stage whose picture address cannot be built stays empty and says why in its note.
void show_unavailable(OutfitStage* stage, const QString& caption, const QString& message)
{
    // The empty address comes first and the message after it, so the message replaces whatever
    // note show_url has left in the stage.
    stage->show_url(QString(), caption);
    stage->loading->setText(message);
    stage->loading->setVisible(true);
}

} // namespace

// Rebuilds the side panel for the current row: the name, the applied look, the matched outfit
// where it differs, then the matching items. It runs on each selection change, so the panel's old
// widgets are dropped first.
void CoordiModule::preview()
{
    const int index = table->currentRow();
    // currentRow is -1 when no row is current, and the table may hold a row that `rows` does not.
    // Returning before the clearing leaves the panel as it was.
    if (index < 0 || index >= int(rows.size()))
        return;
    // A copy, not a reference: the JSON references taken below point into it and stay valid even
    // if `rows` changes meanwhile.
    const Json row = rows[std::size_t(index)];
    _clear_preview();
    // _clear_preview has just hidden the panel, so it must be shown after that call and not
    // before.
    preview_scroll->show();

    // Names and match texts come from the API: they elide or wrap instead of widening the panel.
    preview_layout->addWidget(new BoundedLabel(qs(text_of(json::member(row, "character_name"))) +
                                                   QStringLiteral(" · ") + qs(text_of(json::member(row, "world_name"))),
                                               Fit::Elide));

    auto* applied = new OutfitStage(nullptr, 1.1);
    // find_member tells a missing date from a present one. Without a date the caption uses the
    // general word 조회일 in its place.
    const Json* query_date = json::find_member(row, "query_date");
    const QString day = query_date != nullptr ? qs(text_of(*query_date)) : QStringLiteral("조회일");
    applied->show_url(qs(text_of(json::member(row, "character_image_url"))), day + QStringLiteral(" · 적용 외형"));
    preview_layout->addWidget(applied);

    auto* note = new QLabel(QStringLiteral("조회 기준일의 적용 외형입니다. 저장 프리셋과 다를 수 있습니다."));
    note->setWordWrap(true);
    note->setObjectName(QStringLiteral("microText"));
    preview_layout->addWidget(note);
    auto* source = new BoundedLabel(qs(text_of(json::member(row, "match_source"))));
    preview_layout->addWidget(source);

    std::vector<std::string> names;
    const Json& items = json::member(row, "items");
    if (items.is_array())
        for (const Json& item : items)
            names.push_back(text_of(json::member(item, "name")));
    // Looks all names up at once. Names the catalog lacks end up in `missing`, which changes the
    // caption further down but does not prevent the picture.
    const catalog::Resolution resolution = catalog::resolve(names);

    const Json& configurations = json::member(row, "matched_configurations");
    // With no configuration this is an empty object, so the lookup below finds no "is_current" and
    // the outfit counts as not current. `current` refers into this variable, which therefore has
    // to stay in scope.
    const Json first = configurations.is_array() && !configurations.empty() ? configurations[0] : Json::object();
    const Json& current = json::member(first, "is_current");
    const bool is_current = current.is_boolean() && current.get<bool>();

    // The second picture needs at least one item known to the catalog. It is left out when the
    // first configuration is the current one, the look already shown by the stage above.
    if (!resolution.resolved.empty() && !is_current) {
        auto* matched = new OutfitStage(nullptr, 1.1);
        std::int64_t cape = 0;
        Json resolved = Json::array();
        for (const auto& item : resolution.resolved) {
            const Json record = *item;
            // Keeps the id of the first 망토 that has an integer id. While `cape` is 0 the search
            // goes on; once it is set, later ones are ignored. 0 is also what is passed on when
            // there is none.
            if (cape == 0 && text_of(json::member(record, "part")) == "망토") {
                const Json& id = json::member(record, "id");
                cape = id.is_number_integer() ? id.get<std::int64_t>() : 0;
            }
            resolved.push_back(record);
        }
        matched->image->set_cape(cape);
        const QString caption = QStringLiteral("검출 구성 미리보기") + (resolution.missing.empty()
                                                                            ? QStringLiteral(" · 믹스·프리즘 제외")
                                                                            : QStringLiteral(" · 일부 이미지 미지원"));
        // Building the address can throw. Caught here, the failure costs one picture, and the
        // items and the button below it are still added.
        try {
            matched->show_url(qs(catalog::preview_url(resolved)), caption);
        } catch (const std::exception& error) {
            show_unavailable(matched, caption, QString::fromUtf8(error.what()));
        }
        preview_layout->addWidget(matched);
    }

    _items(preview_layout, QStringLiteral("검색조건 일치 코디"), json::member(row, "matched_items"));
    auto* all = new QPushButton(QStringLiteral("모든 일치 구성 보기"));
    all->setObjectName(QStringLiteral("ghostButton"));
    connect(all, &QPushButton::clicked, this, [this] { detail(); });
    preview_layout->addWidget(all);
    preview_layout->addStretch(1);
}

// Adds a heading and one line per item to `layout`, for the preview and the detail dialog alike.
// If `items` is not a list, the heading stands alone.
void CoordiModule::_items(QVBoxLayout* layout, const QString& title, const Json& items)
{
    auto* heading = new BoundedLabel(title, Fit::Elide);
    heading->setObjectName(QStringLiteral("sectionTitle"));
    layout->addWidget(heading);
    if (!items.is_array())
        return;
    for (const Json& item : items) {
        const QString name = qs(text_of(json::member(item, "name")));
        auto* line = new QWidget;
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 2, 0, 2);

        QString icon = qs(text_of(json::member(item, "icon")));
        if (icon.isEmpty()) {
            // The catalog is asked by name when the result brings no icon of its own. An unknown
            // name leaves `icon` empty, and the line then starts with its text.
            const catalog::Resolution resolution = catalog::resolve({name.toStdString()});
            if (!resolution.resolved.empty()) {
                try {
                    icon = qs(catalog::icon_url(*resolution.resolved.front()));
                } catch (const std::exception&) {
                    icon.clear(); // no address for this item: the line goes without an icon
                }
            }
        }
        if (!icon.isEmpty()) {
            auto* picture = new shared::remote_images::RemoteImageLabel(42);
            picture->set_remote(icon);
            row->addWidget(picture);
        }
        auto* text = new BoundedLabel(qs(text_of(json::member(item, "part"))) + QStringLiteral(" · ") + name);
        row->addWidget(text, 1);

        // The picker is looked up when the popup opens, so it always sees the current names.
        const auto open_sets = [this, name] {
            // The lambda holds its own copy of `name`, since the loop variable is long gone when
            // the popup opens. Names added in the popup go to the picker on the search page, not
            // to this result.
            coordi_picker::show_set_dialog(
                this, name, [this](const QString& added) { picker->append_name(added); },
                [this] {
                    // Splits the picker's text with the engine's own query parser, so the popup
                    // sees the names the way that parser divides them.
                    QStringList selected;
                    for (const std::string& entry :
                         core::coordi_engine::parse_query_items(Json(picker->query->toPlainText().toStdString())))
                        selected.append(qs(entry));
                    return selected;
                });
        };
        line->setContextMenuPolicy(Qt::CustomContextMenu);
        // The context menu works on each line, also on those without the button below, which is
        // added only if the catalog knows a related set.
        connect(line, &QWidget::customContextMenuRequested, this, [open_sets](const QPoint&) { open_sets(); });
        if (!catalog::related_sets(name.toStdString()).empty()) {
            auto* sets = new QPushButton(QStringLiteral("세트"));
            sets->setObjectName(QStringLiteral("ghostButton"));
            connect(sets, &QPushButton::clicked, this, [open_sets] { open_sets(); });
            row->addWidget(sets);
        }
        layout->addWidget(line);
    }
}

// Shows each matching configuration of the current row in a modal dialog. It is reached by opening
// a table row and by the button in the preview.
void CoordiModule::detail()
{
    const int index = table->currentRow();
    if (index < 0 || index >= int(rows.size()))
        return;
    // Copied because exec() runs its own event loop, during which `rows` may change while the
    // dialog is open.
    const Json row = rows[std::size_t(index)];
    // Lives on the stack. The widgets made with new below become its children through the layouts
    // and are destroyed with it when the method returns.
    dialog_theme::TarnDialog dialog(qs(text_of(json::member(row, "character_name"))) + QStringLiteral(" · 코디 구성"),
                                    this);
    dialog.resize(650, 650);
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    auto* host = new QWidget;
    auto* layout = new QVBoxLayout(host);
    const Json& configurations = json::member(row, "matched_configurations");
    // One headed section per configuration, in the order of the result. Without a list the dialog
    // opens with nothing but its close button.
    if (configurations.is_array())
        for (const Json& configuration : configurations)
            _items(layout, qs(text_of(json::member(configuration, "label"))), json::member(configuration, "items"));
    layout->addStretch(1);
    area->setWidget(host);
    shared::dark_surfaces::dark_scroll(area, host);
    dialog.content->addWidget(area);
    auto* close = new QPushButton(QStringLiteral("닫기"));
    connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.footer->addWidget(close);
    // Blocks until the dialog is closed, so the references into `row` and the dialog itself stay
    // valid for as long as it is on screen.
    dialog.exec();
}

} // namespace kelvarn::ui::coordi_module
