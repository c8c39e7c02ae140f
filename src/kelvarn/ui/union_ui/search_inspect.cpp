// The per-candidate check of the union search: champion list, the champions' basic data, the
// matching with the candidate kept on the main condition, the detail lines and the images.

#include <set>
#include <unordered_set>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/api_client.h"
#include "kelvarn/ui/union_ui/search_steps.h"

namespace kelvarn::ui::union_ui {

namespace ue = core::union_engine;
namespace ee = core::equipment_engine;

namespace {

// Null becomes an empty string, not the word for null, so callers can test for a missing name with
// empty(). A number is written out: 250 gives "250".
std::string text_of(const Json& value)
{
    if (value.is_null())
        return {};
    return value.is_string() ? value.get<std::string>() : py::str(value);
}

// Falls back to a fixed text when the exception carries none, so a log line does not break off
// after its separator.
std::string error_text(const std::exception& error)
{
    const std::string text = error.what() ? error.what() : "";
    return text.empty() ? std::string(UNKNOWN_SEARCH_ERROR) : text;
}

std::int64_t int_or_zero(const Json& value)
{
    if (!py::truthy(value))
        return 0;
    return py::to_int(value).value_or(0);
}

// The normalised names of every catalog job, made once.
const std::unordered_set<std::string>& known_classes()
{
    // A function-local static is initialised once even if several threads arrive together. The
    // names pass through the same canonical_job and norm steps as the wanted jobs and the hints in
    // inspect; without that the lookups would not meet.
    static const std::unordered_set<std::string> known = [] {
        std::unordered_set<std::string> set;
        for (const std::string& job : ue::CLASSES())
            set.insert(ue::norm(ue::canonical_job(job)));
        return set;
    }();
    return known;
}

// Makes a record for a condition whether or not a character fills it. With `c` null the requested
// fields are still there, while the name is empty and the level 0; inspect's image pass skips a
// record by that empty name.
Json matched_character(const Json& r, const Json* c)
{
    Json record = Json::object();
    record["row"] = json::member(r, "row");
    record["requested_level"] = json::member(r, "level");
    record["requested_class"] = json::member(r, "class");
    record["name"] = c ? json::member(*c, "name") : Json("");
    record["search_level"] = c ? int_or_zero(json::member(*c, "level")) : 0;
    record["search_class"] = c ? text_of(json::member(*c, "class")) : std::string();
    record["search_world"] = c ? text_of(json::member(*c, "world")) : std::string();
    record["image"] = c ? text_of(json::member(*c, "image")) : std::string();
    return record;
}

// The first non-empty of the answer's value and the copy's own, else `fallback`.
Json first_set(const Json& answer, const Json& own, Json fallback)
{
    if (py::truthy(answer))
        return answer;
    if (py::truthy(own))
        return own;
    return fallback;
}

} // namespace

// Returns a result once the candidate is decided, even with a score of 0, and nothing when missing
// data leaves it open. A stop leaves as CancelledError, and a SearchEndingError passes through to
// the caller.
std::optional<Json> inspect(const InspectContext& ctx, const Json& candidate)
{
    const auto stopped = [&] { return ctx.stop_event && ctx.stop_event->is_set(); };
    if (stopped())
        throw CancelledError();
    ue::NexonAPI& api = *ctx.api;
    const Json& reqs = *ctx.reqs;
    const std::string name = text_of(json::member(candidate, "name"));

    ue::JsonPtr champions;
    try {
        // SearchEndingError is caught ahead of the general handler, which would otherwise log it
        // as this candidate's failure alone. The general handler then looks at the stop event, so
        // a request that fails after a stop counts as a cancellation and not as a failed
        // candidate.
        champions = api.union_champions(name, ctx.date);
    } catch (const ee::SearchEndingError&) {
        throw; // every other check fails alike: the search ends
    } catch (const std::exception& error) {
        if (stopped())
            throw CancelledError();
        ctx.log(name + " 챔피언 조회 실패 · " + error_text(error));
        return std::nullopt;
    }

    // The candidate is a character like the champions and can fill a condition itself.
    Json chars = Json::array();
    chars.push_back(candidate);

    std::set<std::string> wanted_classes;
    for (const Json& r : reqs)
        wanted_classes.insert(ue::norm(ue::canonical_job(json::member(r, "class"))));
    const auto& known = known_classes();

    // A champion listed with a known job that no condition asks for can never fill one.
    std::vector<std::string> taken;
    std::set<std::string> taken_set;
    for (const Json& champion : *champions) {
        const std::string champion_name = text_of(json::member(champion, "name"));
        // The candidate is already in `chars`; a second entry under its name could let one
        // character fill two conditions.
        if (champion_name.empty() || champion_name == name)
            continue;
        // Each champion left out here saves a request. If the conditions ask for jobs A and B, one
        // listed as C is skipped when C is a known job; an empty or unknown hint proves nothing,
        // so that champion is still looked up.
        const std::string hint = ue::norm(ue::canonical_job(json::member(champion, "class_hint")));
        if (!hint.empty() && known.contains(hint) && !wanted_classes.contains(hint))
            continue;
        // insert().second is false for a name seen before, so each champion is requested once, and
        // the vector keeps the order of the list.
        if (taken_set.insert(champion_name).second)
            taken.push_back(champion_name);
    }

    std::vector<std::string> missing;
    for (const std::string& champion_name : taken) {
        if (stopped())
            throw CancelledError();
        try {
            chars.push_back(*api.basic(champion_name, ctx.date));
        } catch (const ee::SearchEndingError&) {
            throw; // every other check fails alike: the search ends
        } catch (const std::exception& error) {
            if (stopped())
                throw CancelledError();
            // One failed lookup does not end the check; the name is kept, as it decides below
            // whether the result can stand.
            missing.push_back(champion_name);
            ctx.log(name + " → " + champion_name + " 기본정보 조회 실패 · " + error_text(error));
        }
    }

    const ue::Matching matched = ue::choose_matching(reqs, chars, static_cast<std::int64_t>(ctx.main_req_idx), name);
    // A missing champion matters only while a condition is open. With 2 of 3 conditions matched
    // and one lookup failed, that champion might have been the third, so no verdict is given; with
    // 3 of 3 it could not raise the score.
    if (!missing.empty() && matched.size() < reqs.size()) {
        ctx.log(name + " 판정 보류 · 기본정보 미확인 " + std::to_string(missing.size()) + "명");
        return std::nullopt;
    }

    Json detail = Json::array();
    Json matched_chars = Json::array();
    // The detail lines and records are built in the order of the conditions, one of each per
    // condition. A filled one reads like "1:Name(Job Lv.250)".
    for (std::size_t i = 0; i < reqs.size(); ++i) {
        const Json& r = reqs[i];
        const auto found = matched.find(i);
        const Json* c = found == matched.end() ? nullptr : found->second;
        const std::string row = text_of(json::member(r, "row"));
        if (c) {
            detail.push_back(row + ":" + text_of(json::member(*c, "name")) + "(" + text_of(json::member(*c, "class")) +
                             " Lv." + text_of(json::member(*c, "level")) + ")");
        } else {
            detail.push_back(row + ":불일치");
        }
        matched_chars.push_back(matched_character(r, c));
    }

    Json copy = candidate;
    // The extra request is made only for a candidate that matched something and has no image yet.
    // World, job and level from the answer win if they are set; otherwise the candidate's own
    // values stay.
    if (!matched.empty() && !py::truthy(json::member(copy, "image"))) {
        try {
            const ue::JsonPtr info = api.basic(name, ctx.date);
            copy["image"] = text_of(json::member(*info, "image"));
            copy["world"] = first_set(json::member(*info, "world"), json::member(copy, "world"), "");
            copy["class"] = first_set(json::member(*info, "class"), json::member(copy, "class"), "");
            copy["level"] = int_or_zero(first_set(json::member(*info, "level"), json::member(copy, "level"), 0));
        } catch (const ee::SearchEndingError&) {
            throw; // every other check fails alike: the search ends
        } catch (const std::exception& error) {
            // A failure here is only logged: the matching is already settled and does not depend
            // on the image.
            ctx.log(name + " 본캐 이미지 조회 실패 · " + error_text(error));
        }
    }

    // Passes the image on to the records under the candidate's name, so the loop below need not
    // request it again.
    const Json& main_image = json::member(copy, "image");
    if (py::truthy(main_image)) {
        for (Json& record : matched_chars)
            if (record["name"] == copy["name"])
                record["image"] = main_image;
    }

    for (Json& record : matched_chars) {
        const std::string record_name = text_of(record["name"]);
        if (record_name.empty() || py::truthy(record["image"]))
            continue;
        try {
            // Unlike the lookups above, this one passes no date. Its failure costs only the
            // picture, and the record stays.
            record["image"] = text_of(json::member(*api.basic(record_name), "image"));
        } catch (const ee::SearchEndingError&) {
            throw; // every other check fails alike: the search ends
        } catch (const std::exception& error) {
            ctx.log(record_name + " 이미지 보완 조회 실패 · " + error_text(error));
        }
    }

    // `copy` and `chars` are moved only now, because main_image refers into the one and the
    // matching points to characters held for the other; neither is used after this.
    Json result = Json::object();
    result["candidate"] = std::move(copy);
    result["score"] = static_cast<std::int64_t>(matched.size());
    result["total"] = static_cast<std::int64_t>(reqs.size());
    result["detail"] = std::move(detail);
    result["chars"] = std::move(chars);
    result["matched_chars"] = std::move(matched_chars);
    return result;
}

} // namespace kelvarn::ui::union_ui
