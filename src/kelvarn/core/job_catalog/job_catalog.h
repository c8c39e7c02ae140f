#pragma once
// The game's playable jobs and job groups, in release order; every job form and job filter reads them.

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvarn::core::job_catalog {

// The choice that restricts nothing; it heads every job choice list and is no group or job.
inline constexpr std::string_view ALL = "전체";
// A group text that saved conditions may hold; restore_group turns it into ("해적", "제논").
inline constexpr std::string_view LEGACY_GROUP = "도적/해적";

struct Release
{
    std::string_view job;
    std::string_view group;
};

extern const std::array<std::string_view, 5> GROUP_NAMES;
extern const std::array<Release, 48> RELEASES;

// The 48 job names of RELEASES in release order.
const std::vector<std::string>& JOB_ORDER();

// Group name -> its jobs in release order, the five groups in GROUP_NAMES order.
using JobGroups = std::vector<std::pair<std::string, std::vector<std::string>>>;
const JobGroups& JOB_GROUPS();
// The jobs JOB_GROUPS holds for `group`; nullptr when the text is no group name ("전체" included).
const std::vector<std::string>* group_jobs(std::string_view group);

// "전체" followed by the group's jobs, or by all 48 jobs when `group` is no group name (null passes "").
std::vector<std::string> job_choices(std::string_view group);

// ("해적", "제논") for the legacy group "도적/해적", whatever the job; otherwise both unchanged.
std::pair<std::string, std::string> restore_group(std::string_view group, std::string_view job);

} // namespace kelvarn::core::job_catalog
