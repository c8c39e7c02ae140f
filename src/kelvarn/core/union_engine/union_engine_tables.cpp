// The union tool's fixed vocabulary: worlds, job aliases and its copy of the job list.

#include "kelvarn/core/union_engine/union_engine.h"

#include "kelvarn/core/job_catalog/job_catalog.h"

namespace kelvarn::core::union_engine {

const std::vector<std::string>& CLASSES()
{
    static const std::vector<std::string> classes = job_catalog::JOB_ORDER();
    return classes;
}

const std::vector<std::string>& WORLDS()
{
    static const std::vector<std::string> worlds = {
        "",         "스카니아", "베라",   "루나",   "제니스", "크로아", "유니온",   "엘리시움",
        "이노시스", "레드",     "오로라", "아케인", "노바",   "에오스", "핼리오스",
    };
    return worlds;
}

const std::map<std::string, std::string, std::less<>>& JOB_ALIASES()
{
    static const std::map<std::string, std::string, std::less<>> aliases = {
        {"듀얼블레이드", "듀얼블레이더"},
        {"아크메이지(불독)", "아크메이지(불,독)"},
        {"아크메이지(썬콜)", "아크메이지(썬,콜)"},
    };
    return aliases;
}

} // namespace kelvarn::core::union_engine
