/*
 * Derives the job lists from RELEASES and GROUP_NAMES on first use and keeps them in
 * function-local statics, so the references and pointers handed out stay valid for later callers.
 * group_jobs searches the grouped list, job_choices copies from it or from JOB_ORDER into a fresh
 * list, and restore_group turns a saved legacy choice into a current pair.
 */
#include "kelvarn/core/job_catalog/job_catalog.h"

namespace kelvarn::core::job_catalog {

const std::vector<std::string>& JOB_ORDER()
{
    static const std::vector<std::string> order = [] {
        std::vector<std::string> jobs;
        jobs.reserve(RELEASES.size());
        for (const Release& release : RELEASES)
            jobs.emplace_back(release.job);
        return jobs;
    }();
    return order;
}

const JobGroups& JOB_GROUPS()
{
    static const JobGroups groups = [] {
        JobGroups result;
        for (std::string_view group : GROUP_NAMES) {
            std::vector<std::string> jobs;
            for (const Release& release : RELEASES)
                if (release.group == group)
                    jobs.emplace_back(release.job);
            result.emplace_back(std::string(group), std::move(jobs));
        }
        return result;
    }();
    return groups;
}

const std::vector<std::string>* group_jobs(std::string_view group)
{
    for (const auto& [name, jobs] : JOB_GROUPS())
        if (name == group)
            return &jobs;
    return nullptr;
}

std::vector<std::string> job_choices(std::string_view group)
{
    const std::vector<std::string>* jobs = group_jobs(group);
    // A null pointer covers "전체" and unknown text alike, so both get the full list.
    if (!jobs)
        jobs = &JOB_ORDER();
    std::vector<std::string> choices;
    // One place more than the jobs, for ALL at the head.
    choices.reserve(jobs->size() + 1);
    choices.emplace_back(ALL);
    choices.insert(choices.end(), jobs->begin(), jobs->end());
    return choices;
}

std::pair<std::string, std::string> restore_group(std::string_view group, std::string_view job)
{
    if (group == LEGACY_GROUP)
        return {"해적", "제논"};
    return {std::string(group), std::string(job)};
}

} // namespace kelvarn::core::job_catalog
