#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <utility>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/options.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/shared/api_wait.h"
#include "kelvarn/ui/equipment_detail/equipment_detail.h"

namespace kelvarn::ui::equipment_detail {

namespace engine = core::equipment_engine;

engine::Day _calendar_yesterday_kst()
{
    return engine::latest_complete_historical_date_kst();
}

DetailApiThread::DetailApiThread(std::string nickname_, std::filesystem::path app_dir_, QObject* parent)
    : QThread(parent), nickname(std::move(nickname_)), app_dir(std::move(app_dir_)),
      stop_event(std::make_shared<Event>())
{
}

DetailApiThread::~DetailApiThread()
{
    finish();
}

void DetailApiThread::finish()
{
    stop();
    wait();
}

void DetailApiThread::stop()
{
    stop_event->set();
}

QString DetailApiThread::cooldown_text(int seconds)
{
    if (seconds == 0)
        return QStringLiteral("API 재시도 중...");
    return QStringLiteral("API 제한 대기 ") + QString::number(seconds) + QStringLiteral("초...");
}

QString DetailApiThread::retry_text(int seconds)
{
    if (seconds == 0)
        return QStringLiteral("API 재시도 중...");
    return QStringLiteral("요청 재시도 대기 ") + QString::number(seconds) + QStringLiteral("초...");
}

bool DetailApiThread::is_countdown_text(const QString& text)
{
    return text == QStringLiteral("API 재시도 중...") || text.startsWith(QStringLiteral("API 제한 대기 ")) ||
           text.startsWith(QStringLiteral("요청 재시도 대기 "));
}

void DetailApiThread::emit_status(const std::string& text)
{
    emit status(py::qs(text));
}

void DetailApiThread::run_before_emit()
{
    if (before_emit_)
        before_emit_();
}

namespace {

double request_interval()
{
    const std::optional<double> seconds = py::to_float(json::member(dev_config::runtime_profile(), "request_interval"));
    if (!seconds)
        throw DataError("검색 속도 설정의 요청 간격을 읽을 수 없습니다.");
    return *seconds;
}

} // namespace

std::shared_ptr<engine::AdaptiveApiClient> DetailApiThread::_client()
{
    const std::string key = dev_config::_bundled_service_api_key();
    engine::ClientOptions options;
    options.log_cb = [](const std::string&) {};
    options.base_interval = request_interval();
    options.minimum_interval = request_interval();
    options.cache_dir = app_dir / "api_cache";
    // The client reports a 429's wait before it sleeps through it; its other sleeps come between two
    // tries of a request that failed (a server error, a refused connection, an unreadable answer).
    options.cooldown_cb = [this](int seconds) {
        emit status(rate_limited_.load() ? cooldown_text(seconds) : retry_text(seconds));
    };
    // Every wait is counted down on the GUI thread (follow_status), the server pause included, which
    // the client reports once and sleeps through without a countdown of its own.
    options.reports = engine::reports_of(this);
    options.reports.wait = [this, tell = options.reports.wait](double end, engine::WaitKind kind) {
        rate_limited_ = end > 0 && kind == engine::WaitKind::rate_limit;
        tell(end, kind);
    };
    return std::make_shared<engine::AdaptiveApiClient>(key, stop_event, std::move(options));
}

std::pair<std::string, Json> DetailApiThread::_identity(engine::AdaptiveApiClient& client)
{
    emit_status("캐릭터 식별자 확인 중...");
    Json id_answer;
    if (!known_ocid.empty()) {
        id_answer = Json{{"ocid", known_ocid}};
    } else {
        engine::JsonPtr answer;
        try {
            answer = client.get_json("id", Json{{"character_name", nickname}}, 8, false, force_refresh);
        } catch (const engine::NexonApiError& error) {
            // The Open API's answer for a name that no character has.
            if (error.code == "OPENAPI00004")
                name_unknown = true;
            throw;
        }
        if (answer)
            id_answer = *answer;
    }
    // An answer that is empty or no map holds no id.
    const std::string ocid = engine::clean_text(json::member(id_answer, "ocid"));
    if (ocid.empty()) {
        name_unknown = known_ocid.empty();
        throw RuntimeError("캐릭터 식별자를 찾을 수 없습니다.");
    }

    emit_status("현재 캐릭터 정보 확인 중...");
    if (!force_refresh && known_basic.is_object() && !known_basic.empty())
        return {ocid, known_basic};
    const engine::JsonPtr answer = client.get_json("character/basic", Json{{"ocid", ocid}}, 8, false, force_refresh);
    // The dialog reads the basic data as a map; any other answer counts as empty.
    Json basic = answer && answer->is_object() ? *answer : Json::object();
    return {ocid, std::move(basic)};
}

} // namespace kelvarn::ui::equipment_detail
