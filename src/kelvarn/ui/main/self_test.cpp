// The unattended self-test of an installed build: one pass on the GUI thread, no event loop, a trace
// of start-up checkpoints, catalog and fixture checks, a walk over the four views with screenshots,
// and "report.json".
#include "kelvarn/ui/main/self_test.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#if defined(__GNUG__)
#include <cxxabi.h>
#endif
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include <QApplication>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QComboBox>
#include <QSettings>
#include <QWidget>

#include <zlib.h>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/base/environment.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/json.h"
#include "kelvarn/base/json_equal.h"
#include "kelvarn/base/path_text.h"
#include "kelvarn/base/platform.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/cash_equipment.h"
#include "kelvarn/core/combat_power/combat_power.h"
#include "kelvarn/core/coordi_catalog/coordi_catalog.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/paths.h"
#include "kelvarn/shared/settings_migration.h"
#include "kelvarn/ui/coordi_module/coordi_module.h"
#include "kelvarn/ui/main/fatal_faults.h"
#include "kelvarn/ui/main/integrated_main_window.h"
#include "kelvarn/ui/main/self_test_trace.h"
#include "kelvarn/version.h"

namespace kelvarn::main {

namespace {

namespace fs = std::filesystem;
namespace catalog = core::coordi_catalog;

// Keys handed to switch_app() in this order. Each also names its results: "home" yields
// "home.png", "home_visible_widgets" and "home_construction_seconds".
constexpr const char* kViews[] = {"home", "equipment", "union", "coordi"};
// walk() pumps events eight times with a 0.05 second pause after each, so a view gets at least 8 ×
// 0.05 = 0.4 seconds to settle and the four views together about 1.6 seconds.
constexpr int kSettleRounds = 8;
constexpr double kSettleSleepSeconds = 0.05;
// Exact counts, not minimums: a fixture set with one entry too many fails just like one with an
// entry too few.
constexpr std::size_t kCombatBaselines = 4;
constexpr std::size_t kTrainingCases = 114;
constexpr const char* kSetItem = "메르헨 프린스";
// training_cases() looks for this as a substring of the audit's "missing" entries, so the wording
// here has to stay equal to the wording the audit uses.
constexpr const char* kUnreadableExpiry = "장비 유효기간을 해석할 수 없습니다";
constexpr const char* kNoScriptHost = "API 가이드 점검 스크립트 서비스가 설정되어 있지 않습니다.";

// A check that did not hold; the message is empty except for a training case, which names it.
class RequirementFailed : public std::exception
{
public:
    explicit RequirementFailed(std::string message = {}) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Ctrl+C while the guarded steps run: the run stops at the next step or pause and still reports.
class KeyboardInterrupt : public std::exception
{
public:
    const char* what() const noexcept override { return "사용자가 자체 점검을 중단했습니다."; }
};

// Written by a signal handler and read by ordinary code, hence volatile sig_atomic_t. Nothing here
// sets it back to zero, so after one Ctrl+C every later stop_if_interrupted() throws as well.
volatile std::sig_atomic_t interrupt_requested = 0;

void on_interrupt(int)
{
    // An exception must not leave a signal handler, so it only sets the flag;
    // stop_if_interrupted() throws later from normal code.
    interrupt_requested = 1;
}

void stop_if_interrupted()
{
    if (interrupt_requested != 0)
        throw KeyboardInterrupt();
}

// Turns SIGINT into a request that the guarded steps honour, for as long as it lives.
using InterruptGuard = platform::InterruptHandler;

void require(bool condition, const std::string& message = {})
{
    if (!condition)
        throw RequirementFailed(message);
}

// The steps entered, outermost first; the innermost step a failure leaves records the chain once.
class StepChain
{
public:
    // Runs the body as a nested step and leaves the step on success and on failure alike, so
    // steps_ mirrors the calls that are open. The body's result is handed back by value.
    template <class F> auto run(const std::string& label, F&& body)
    {
        steps_.push_back(label);
        try {
            // Inside the try, so an interrupt is recorded under the step that was about to start.
            stop_if_interrupted();
            // A void result cannot be held in a variable while the step is popped, so such bodies
            // need a branch of their own.
            if constexpr (std::is_void_v<decltype(body())>) {
                body();
                steps_.pop_back();
            } else {
                auto result = body();
                steps_.pop_back();
                return result;
            }
        } catch (...) {
            // The catch blocks run from the inside out: the innermost finds failed_at_ empty and
            // copies the whole chain, the outer ones find it filled and only pop. An unreadable
            // icon thus leaves "self_test", "catalog checks", "application icon".
            if (failed_at_.empty())
                failed_at_ = steps_;
            steps_.pop_back();
            throw;
        }
    }

    // When SelfTest::run() asks after a failure, unwinding has already emptied steps_, so the
    // recorded chain is the one to print. With no failure recorded it gives the steps still open.
    std::string where() const
    {
        std::string text;
        for (const std::string& step : failed_at_.empty() ? steps_ : failed_at_) {
            if (!text.empty())
                text += " › ";
            text += step;
        }
        return text;
    }

private:
    std::vector<std::string> steps_;
    std::vector<std::string> failed_at_;
};

// The class name of an error without its namespaces: "DataError", "filesystem_error".
std::string kind_of(const std::exception& error)
{
    if (dynamic_cast<const RequirementFailed*>(&error) != nullptr)
        return "RequirementFailed";
    const char* mangled = typeid(error).name();
    std::string name = mangled;
#if defined(__GNUG__)
    int status = 0;
    // __cxa_demangle() returns a buffer from malloc, hence std::free as the deleter. When it
    // fails, the raw typeid name is kept.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    if (status == 0 && demangled)
        name = demangled.get();
#endif
    // Template arguments are cut first because they may contain "::" themselves: "a::Err<b::T>"
    // becomes "a::Err" and then "Err". The other order would leave "T>".
    if (const std::size_t template_at = name.find('<'); template_at != std::string::npos)
        name.resize(template_at);
    if (const std::size_t scope = name.rfind("::"); scope != std::string::npos)
        name.erase(0, scope + 2);
    return name;
}

std::string failure_text(const std::string& where, const std::string& kind, const std::string& message)
{
    // An empty message drops the colon too: a failed icon check ends in "RequirementFailed" alone,
    // while a training case ends in "RequirementFailed: " and its name.
    return where + "\n" + kind + (message.empty() ? std::string() : ": " + message);
}

std::string in_quotes(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

// UTF-8 on every system: the fixture paths may name a Korean folder.
std::optional<std::string> env_value(const char* name)
{
    return environment::get(name);
}

// The path of the running executable, the one argument the application object gets.
std::string program_path()
{
    const fs::path exe = platform::executable_path();
    return exe.empty() ? std::string("Kelvarn") : path_text::to_utf8(exe);
}

} // namespace

std::string gunzip(const std::string& bytes, const fs::path& file)
{
    return gunzip(bytes, file, std::numeric_limits<uInt>::max());
}

std::string gunzip(const std::string& bytes, const fs::path& file, std::size_t feed_limit)
{
    const DataError bad("gzip로 압축된 파일이 아닙니다: '" + file.string() + "'");
    // zlib counts its input in 32 bits: a larger file goes in chunks.
    feed_limit = std::clamp<std::size_t>(feed_limit, 1, std::numeric_limits<uInt>::max());
    z_stream stream = {};
    // Adding 16 to the window bits makes zlib expect a gzip header and check the gzip trailer;
    // data in the plain zlib format is refused. MAX_WBITS admits every window size.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        throw bad;
    // Releases zlib's state on every way out, including the size error thrown from inside the
    // loop.
    struct End
    {
        z_stream& stream;
        ~End() { inflateEnd(&stream); }
    } end{stream};
    std::string out;
    std::size_t fed = 0; // bytes handed to zlib so far
    // Input not yet consumed: what zlib still holds plus what it has not been given. With 10
    // bytes, pieces of 4 and 1 byte of the first piece unread, that is 1 + (10 - 4) = 7.
    const auto left = [&] { return std::size_t(stream.avail_in) + (bytes.size() - fed); };
    char buffer[64 * 1024];
    int result = Z_OK;
    while (true) {
        // Refills only once zlib has used up the last piece, because moving next_in earlier would
        // skip unread bytes. The const_cast serves zlib's non-const pointer type; inflate() only
        // reads the input.
        if (stream.avail_in == 0 && fed < bytes.size()) {
            const std::size_t chunk = std::min(feed_limit, bytes.size() - fed);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + fed));
            stream.avail_in = uInt(chunk);
            fed += chunk;
        }
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = sizeof buffer - stream.avail_out;
        // Checked as it comes out: a small file may inflate to far more than memory holds.
        if (produced > MAX_FIXTURE_BYTES - out.size())
            throw DataError("점검 자료 파일의 압축을 푼 크기가 256 MiB를 넘습니다: '" + file.string() + "'");
        out.append(buffer, produced);
        // One member has ended. If input is left, the decoder starts over for the next member;
        // inflateReset() leaves next_in and avail_in alone, so reading goes on right behind the
        // last one. Trailing bytes that are no gzip header then fail in inflate().
        if (result == Z_STREAM_END) {
            if (left() == 0)
                break;
            if (inflateReset(&stream) != Z_OK)
                break;
            continue;
        }
        // All input used and room left in the buffer means the data was cut short. A full buffer
        // is different: zlib may still hold output, so the loop goes round again even with no
        // input left.
        if (result != Z_OK || (left() == 0 && stream.avail_out != 0)) {
            result = Z_DATA_ERROR;
            break;
        }
    }
    if (result != Z_STREAM_END || bytes.empty())
        throw bad;
    return out;
}

namespace {

Json read_gzip_json(const fs::path& file)
{
    return json::loads_lenient(gunzip(atomic_file::read_bytes(file), file));
}

const Json& field(const Json& record, const char* key)
{
    // Only an absent key is an error. A key whose value is null is returned like any other, and
    // the caller decides what null means.
    const Json* value = json::find_member(record, key);
    if (value == nullptr)
        throw DataError(std::string("점검 자료에 \"") + key + "\" 항목이 없습니다.");
    return *value;
}

std::optional<std::string> stamp_of(const Json& fixture)
{
    // Absent and null differ here: a fixture without "stamp" is refused, while an explicit null
    // gives nullopt, which is passed on to audit_current().
    const Json& stamp = field(fixture, "stamp");
    if (stamp.is_null())
        return std::nullopt;
    if (!stamp.is_string())
        throw DataError("점검 자료의 \"stamp\" 항목은 시각 문자열이어야 합니다.");
    return stamp.get<std::string>();
}

std::string text_of(const Json& value)
{
    return value.is_string() ? value.get<std::string>() : py::str(value);
}

std::string lower_name(const fs::path& path)
{
    return py::lower(path.filename().string());
}

// "*.json.gz" in the folder itself, letter case ignored, sorted by name with case ignored. Like a
// shell pattern, "*" does not match a leading dot.
std::vector<fs::path> combat_fixture_files(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    // Errors end the loop instead of throwing. A folder that cannot be opened gives an empty list,
    // which combat_baselines() then rejects by its count.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = lower_name(it->path());
        // ".json.gz" has 8 characters, so "a.json.gz" with 9 passes and the bare suffix does not.
        // The suffix is compared with the lowered name, so "A.JSON.GZ" passes too.
        if (name.size() > 8 && name.ends_with(".json.gz") && name.front() != '.')
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        const std::string la = lower_name(a), lb = lower_name(b);
        // Names that differ only in letter case are ordered by their real spelling, so the order
        // never depends on how the system lists the folder.
        return la != lb ? la < lb : a.filename().string() < b.filename().string();
    });
    return files;
}

class SelfTest
{
public:
    explicit SelfTest(const QString& target) : target_(target) {}

    int run()
    {
        // Steps 1 to 4 and the report's writing are not guarded: their errors leave run().
        out_ = output_folder(target_);
        // The order is fixed: the folder has to exist before the trace is opened, and the fault
        // handler and the first checkpoint both need the descriptor.
        trace_fd_ = open_trace(out_ / "native-trace.log");
        install_fatal_fault_handler(trace_fd_);
        checkpoint("entry");
        report_ = Json::object();
        report_["compiled"] = true;

        try {
            // Lives only inside the try block, so the handler covers the guarded steps and is gone
            // before the report is written.
            const InterruptGuard interrupts(on_interrupt);
            chain_.run("self_test", [&] { guarded_steps(); });
        } catch (const std::exception& error) {
            // Entries made by steps that passed stay in the report beside the error, which shows
            // how far the run came.
            report_["ok"] = false;
            report_["error"] = failure_text(chain_.where(), kind_of(error), error.what());
        } catch (...) {
            report_["ok"] = false;
            report_["error"] = failure_text(chain_.where(), "UnknownError", "");
        }

        write_report();
        const int status = report_["ok"] == true ? 0 : 1;
        if (window_ != nullptr && window_->any_worker_running()) {
            // Destroying a running worker thread at exit would abort: end here, the report is written.
            std::fflush(nullptr);
            // _Exit() runs no destructors or exit handlers and need not flush the C streams, so
            // they are flushed just before.
            std::_Exit(status);
        }
        return status;
    }

private:
    static fs::path output_folder(const QString& target)
    {
        const fs::path given = path_text::from_qstring(target);
        std::error_code ec;
        // weakly_canonical() resolves the part of the path that exists and accepts a remainder
        // that does not, since the output folder may be new.
        fs::path folder = fs::weakly_canonical(fs::absolute(given, ec), ec);
        if (ec)
            folder = fs::absolute(given);
        fs::create_directories(folder, ec);
        if (ec || !fs::is_directory(folder))
            throw FileError("출력 폴더를 만들 수 없습니다: '" + folder.string() + "'" +
                            (ec ? " (" + ec.message() + ")" : std::string(" (같은 이름의 파일이 있습니다)")));
        return folder;
    }

    void checkpoint(std::string_view name) { write_checkpoint(trace_fd_, name); }

    void guarded_steps()
    {
        checkpoint("QtCore imported");
        // Settings opened with the default format go below <out>/settings; those opened by
        // organisation and application name, and "appearance.ini" by its path, are not affected.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        // Qt applies this path only to QSettings objects created later, so it has to come before
        // the migration hook, the application and the window.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromStdString((out_ / "settings").string()));
        checkpoint("QtWidgets imported");
        checkpoint("application imported");

        chain_.run("application start-up", [&] {
            shared::settings_migration::install_migration_hook();
            paths::ensure_runtime_dirs();
            // The application object lives to the end of the process: a window left open after a
            // failure still needs it.
            static std::string program = program_path();
            // QApplication keeps a reference to argc and uses the argv strings for its whole life,
            // so all three are static rather than locals of this lambda.
            static int argc = 1;
            static char* argv[] = {program.data(), nullptr};
            new QApplication(argc, argv);
        });
        checkpoint("application constructed");

        // Has to follow the application's start-up: the icon check loads a QPixmap, which Qt
        // supports only once a GUI application object exists.
        chain_.run("catalog checks", [&] { catalog_checks(); });
        chain_.run("edition check", [&] { edition_check(); });
        chain_.run("API guide checks", [&] { api_guide_checks(); });
        chain_.run("cash appearance cases", [&] { cash_cases(); });
        chain_.run("combat baselines", [&] { combat_baselines(); });
        chain_.run("training cases", [&] { training_cases(); });

        chain_.run("main window", [&] {
            window_ = new IntegratedMainWindow(); // kept: after a failure it stays open to the end
            window_->show();
        });
        checkpoint("home constructed");

        // The view is part of the step label, so a failed page check reads "self_test › screen
        // walk › coordi › view shown".
        for (const char* view : kViews)
            chain_.run(std::string("screen walk › ") + view, [&] { walk(view); });

        // run() still asks this window about running workers after the close, so the pointer has
        // to stay valid beyond this step.
        chain_.run("shutdown", [&] {
            window_->close();
            QApplication::processEvents();
        });
        // The only place where "ok" becomes true, reached only when no step has thrown.
        report_["ok"] = true;
    }

    void catalog_checks()
    {
        chain_.run("application icon", [&] {
            const QPixmap icon(QString::fromStdString((paths::ASSET_DIR() / "Kelvarn.ico").string()));
            require(!icon.isNull());
        });
        chain_.run("catalog file", [&] {
            std::error_code ec;
            // With the error_code form a path that cannot be examined gives false and so a failed
            // requirement, not a filesystem_error.
            require(fs::is_regular_file(paths::DATA_DIR() / std::string(catalog::CATALOG_FILE), ec));
        });
        // At least four hits are needed and each name must contain "설아", so one unrelated hit
        // fails the step. The count travels out through run() into the report.
        const std::size_t count = chain_.run("suggestions(\"설아헤어\")", [&] {
            const catalog::ItemList found = catalog::suggestions("설아헤어");
            require(found.size() >= 4);
            for (const catalog::OutfitCatalogItem* item : found)
                require(text_of(json::member(*item, "name")).find("설아") != std::string::npos);
            return found.size();
        });
        const std::string set_name = chain_.run(std::string("related_sets(\"") + kSetItem + "\")", [&] {
            // An older set file lacks this set: then the first item of its first set is checked instead.
            std::string name = kSetItem;
            if (catalog::related_sets(name).empty()) {
                // With an empty set catalog, or a first set without items, the name stays as it
                // was and the requirement below fails.
                const Json& sets = catalog::set_catalog();
                if (!sets.empty()) {
                    const Json& items = json::member(sets.front(), "items");
                    if (items.is_array() && !items.empty())
                        name = text_of(json::member(items.front(), "name"));
                }
            }
            require(!catalog::related_sets(name).empty());
            return name;
        });
        chain_.run("resolve([\"검은색 설아 헤어\"])",
                   [&] { require(catalog::resolve({"검은색 설아 헤어"}).missing.empty()); });

        // Written only after all five checks have passed. "sets_checked" appears only when the
        // substitute item was used.
        report_["version"] = std::string(version::APP_VERSION);
        report_["suggestions"] = count;
        report_["asset_paths"] = true;
        report_["sets"] = true;
        if (set_name != kSetItem)
            report_["sets_checked"] = set_name;
    }

    void edition_check()
    {
        // Only the exact value "1" announces a personal edition; unset, "0" or "true" all mean the
        // other one. A mismatch fails in either direction.
        const bool personal = env_value("KELVARN_QA_PERSONAL") == std::optional<std::string>("1");
        require(personal == dev_config::is_personal_edition());
        report_["personal_config"] = personal;
    }

    // No script host is built in: running a check script means running outside code in this process.
    // A named script therefore fails the run rather than letting a report claim checks that never ran.
    void api_guide_checks()
    {
        const std::optional<std::string> script = env_value("KELVARN_QA_API_GUIDE");
        // An empty value counts as unset, here and for the three fixture variables: the step
        // passes and adds nothing to the report.
        if (!script || script->empty())
            return;
        throw RuntimeError(kNoScriptHost);
    }

    void cash_cases()
    {
        const std::optional<std::string> file = env_value("KELVARN_QA_CASH_FIXTURES");
        if (!file || file->empty())
            return;
        const Json cases = chain_.run("reading " + *file, [&] {
            Json list = json::loads_strict(atomic_file::read_bytes(path_text::from_utf8(*file)));
            if (!list.is_array())
                throw DataError("현금 장비 점검 파일은 JSON 목록이어야 합니다: '" + *file + "'");
            return list;
        });
        for (std::size_t i = 0; i < cases.size(); ++i) {
            // Labels count from one, so cases[0] is reported as "case 1".
            chain_.run("case " + std::to_string(i + 1), [&] {
                const Json& fixture = cases[i];
                const Json& job = field(fixture, "job");
                if (!job.is_string())
                    throw DataError("점검 자료의 \"job\" 항목은 문자열이어야 합니다.");
                const Json items = core::cash_equipment::base_cash_items(
                    field(fixture, "cash"), py::truthy(field(fixture, "additional")), job.get<std::string>());
                require(json::python_equal(items, field(fixture, "expected")));
            });
        }
        report_["native_cash_appearance_cases"] = cases.size();
    }

    void combat_baselines()
    {
        const std::optional<std::string> folder = env_value("KELVARN_QA_FIXTURES");
        if (!folder || folder->empty())
            return;
        Json baselines = Json::array();
        for (const fs::path& file : combat_fixture_files(path_text::from_utf8(*folder))) {
            chain_.run(file.filename().string(), [&] {
                const Json fixture = read_gzip_json(file);
                const Json audit = chain_.run("audit_current", [&] {
                    return core::combat_power::audit_current(field(fixture, "data"), stamp_of(fixture));
                });
                // Three conditions together: the audit calls itself matched, its difference is
                // zero, and its figure equals the one in the fixture. The baseline entry is added
                // only after all three hold.
                require(json::member(audit, "status") == "matched" &&
                        json::python_equal(json::member(audit, "difference"), 0));
                require(
                    json::python_equal(json::member(audit, "calculated_combat_power"), field(fixture, "expected_api")));
                Json baseline = Json::object();
                baseline["case"] = field(fixture, "case");
                baseline["calculated"] = json::member(audit, "calculated_combat_power");
                baseline["difference"] = json::member(audit, "difference");
                baselines.push_back(std::move(baseline));
            });
        }
        chain_.run("baseline count", [&] { require(baselines.size() == kCombatBaselines); });
        report_["native_combat_baselines"] = std::move(baselines);
    }

    void training_cases()
    {
        const std::optional<std::string> file = env_value("KELVARN_QA_TRAINING_FIXTURES");
        if (!file || file->empty())
            return;
        const Json cases = chain_.run("reading " + *file, [&] {
            Json list = read_gzip_json(path_text::from_utf8(*file));
            if (!list.is_array())
                throw DataError("전투력 학습 점검 파일은 JSON 목록이어야 합니다: '" + *file + "'");
            return list;
        });
        chain_.run("case count", [&] { require(cases.size() == kTrainingCases); });
        for (const Json& fixture : cases) {
            // Read before the case's own step because it supplies that step's label. A record
            // without "case" is therefore reported under "training cases".
            const std::string name = text_of(field(fixture, "case"));
            chain_.run("case " + in_quotes(name), [&] {
                const Json audit = core::combat_power::audit_current(field(fixture, "data"), stamp_of(fixture));
                require(json::python_equal(json::member(audit, "api_combat_power"), field(fixture, "expected_api")),
                        name);
                // The reverse of the baselines: here the audit has to carry the API's figure
                // through but give no calculated one. The case name goes along as the failure
                // message.
                require(json::member(audit, "calculated_combat_power").is_null(), name);
                const Json& missing = json::member(audit, "missing");
                if (missing.is_array())
                    for (const Json& text : missing)
                        require(!(text.is_string() &&
                                  text.get_ref<const std::string&>().find(kUnreadableExpiry) != std::string::npos),
                                name);
            });
        }
        report_["native_training_cases"] = cases.size();
    }

    void walk(const std::string& key)
    {
        // The time spans the switch, the settling pauses and the page checks. A switch of 0.2
        // seconds is therefore reported as at least 0.6.
        const double started = clock::monotonic();
        chain_.run("switch_app(" + in_quotes(key) + ")", [&] { window_->switch_app(QString::fromStdString(key)); });
        // No event loop is running, so layout, painting and queued signals are handled only in
        // processEvents(). The pauses give other threads time to post work for the next round.
        for (int round = 0; round < kSettleRounds; ++round) {
            QApplication::processEvents();
            clock::sleep(kSettleSleepSeconds);
            stop_if_interrupted();
        }
        std::int64_t visible = 0;
        // findChildren() covers all descendants, and isVisible() is false below a hidden parent,
        // so widgets on pages behind the current one are not counted.
        for (const QWidget* widget : window_->findChildren<QWidget*>())
            if (widget->isVisible())
                ++visible;

        chain_.run("view shown", [&] {
            if (key == "home") {
                require(window_->home != nullptr && window_->home->isVisible());
                return;
            }
            const QWidget* page = window_->_module();
            require(page != nullptr && page->isVisible());
            if (key == "coordi") {
                // qobject_cast gives null for a null pointer or another class, so the test for
                // null has to come before the members are used.
                const auto* coordi = qobject_cast<const ui::coordi_module::CoordiModule*>(window_->coordi);
                require(coordi != nullptr && coordi->query != nullptr && coordi->query->isVisible() &&
                        coordi->server != nullptr && coordi->server->isVisible());
            }
        });
        report_[key + "_visible_widgets"] = visible;
        report_[key + "_construction_seconds"] = py::round_half_even(clock::monotonic() - started, 3);
        // Whether the picture could be saved is not part of the result.
        window_->grab().save(QString::fromStdString((out_ / (key + ".png")).string()));
    }

    void write_report()
    {
        const std::string text = atomic_file::platform_text(json::dumps_indent2(report_));
        const fs::path path = out_ / "report.json";
        // Binary mode writes the prepared text byte for byte, with no further translation of line
        // ends.
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(text.data(), std::streamsize(text.size()));
        // Closed before the test because buffered bytes may reach the disk only now; a failed
        // open, write or flush all show in the stream state.
        file.close();
        if (!file)
            throw FileError("보고서를 쓸 수 없습니다: '" + path.string() + "'");
    }

    QString target_;
    fs::path out_;
    int trace_fd_ = -1;
    Json report_;
    StepChain chain_;
    // Null until the "main window" step has built it, which is why run() tests it before asking
    // about workers.
    IntegratedMainWindow* window_ = nullptr;
};

} // namespace

int self_test(const QString& target)
{
    try {
        // Errors inside the guarded steps end up in the report; only those from the set-up and the
        // report's writing arrive here.
        return SelfTest(target).run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Kelvarn: %s\n", error.what());
    } catch (...) {
        std::fputs("Kelvarn: 자체 점검을 시작하지 못했습니다.\n", stderr);
    }
    return 1;
}

} // namespace kelvarn::main
