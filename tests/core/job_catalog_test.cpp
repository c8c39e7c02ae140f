/*
 * Checks the fixed lists of jobs and job groups, and the lookups that serve a pair of group and
 * job selectors. One ordered list of jobs sets the order everywhere, and the groups divide it
 * without overlap. job_choices() puts the "전체" entry in front of either a group's jobs or the full
 * list, group_jobs() gives the bare jobs of a real group, and restore_group() converts a saved
 * selection.
 */
#include "kelvarn/core/job_catalog/job_catalog.h"

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

namespace {

namespace jc = kelvarn::core::job_catalog;
using Strings = std::vector<std::string>;

TEST(JobCatalog, JobChoicesOfAGroupAreItsJobsInReleaseOrder)
{
    EXPECT_EQ(jc::job_choices("궁수"), (Strings{"전체", "보우마스터", "신궁", "윈드브레이커", "와일드헌터",
                                                "메르세데스", "패스파인더", "카인"}));
}

// "전체", an empty name, the retired combined group and an unknown name are treated alike: 48 jobs
// plus the leading entry make 49.
TEST(JobCatalog, JobChoicesOfAnythingElseListAllJobs)
{
    for (std::string_view group : {"전체", "", "도적/해적", "사무라이"}) {
        const Strings choices = jc::job_choices(group);
        ASSERT_EQ(choices.size(), 49u) << group;
        EXPECT_EQ(choices.front(), "전체");
        EXPECT_EQ(choices[1], "히어로");
        EXPECT_EQ(choices.back(), "레테");
        EXPECT_TRUE(std::equal(jc::JOB_ORDER().begin(), jc::JOB_ORDER().end(), choices.begin() + 1));
    }
}

// The list is returned by value, so clearing it cannot empty the catalog. The second call gives 9
// jobs and the leading entry, 10 in all.
TEST(JobCatalog, ChangingAReturnedListChangesNothingShared)
{
    Strings choices = jc::job_choices("해적");
    choices.clear();
    choices = jc::job_choices("해적");
    EXPECT_EQ(choices.size(), 10u);
    EXPECT_EQ(jc::group_jobs("해적")->size(), 9u);
}

// The sizes add up to 13 + 11 + 7 + 8 + 9 = 48. As the set also ends with 48 names, no job can
// stand in two groups.
TEST(JobCatalog, GroupsHoldEveryJobOnceInReleaseOrder)
{
    const auto& groups = jc::JOB_GROUPS();
    ASSERT_EQ(groups.size(), 5u);
    const Strings names{"전사", "마법사", "궁수", "도적", "해적"};
    const std::vector<std::size_t> sizes{13, 11, 7, 8, 9};
    std::set<std::string> all;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].first, names[i]);
        EXPECT_EQ(groups[i].second.size(), sizes[i]) << names[i];
        // Release order: positions in JOB_ORDER increase.
        std::ptrdiff_t last = -1;
        for (const std::string& job : groups[i].second) {
            // A job missing from the order list would get the end position, 48; the closing size
            // checks expose such a name.
            const auto at = std::find(jc::JOB_ORDER().begin(), jc::JOB_ORDER().end(), job) - jc::JOB_ORDER().begin();
            EXPECT_GT(at, last) << job;
            last = at;
            all.insert(job);
        }
    }
    EXPECT_EQ(all.size(), 48u);
    EXPECT_EQ(jc::JOB_ORDER().size(), 48u);
    // Names that are not real groups give a null pointer, so callers must test it before use.
    EXPECT_EQ(jc::group_jobs("전체"), nullptr);
    EXPECT_EQ(jc::group_jobs("도적/해적"), nullptr);
}

TEST(JobCatalog, JobsSitInTheirGroups)
{
    const std::vector<std::pair<std::string, std::string>> cases{{"제논", "해적"},
                                                                 {"데몬어벤져", "전사"},
                                                                 {"듀얼블레이더", "도적"},
                                                                 {"아크메이지(썬,콜)", "마법사"},
                                                                 {"카인", "궁수"}};
    for (const auto& [job, group] : cases) {
        const Strings& jobs = *jc::group_jobs(group);
        EXPECT_NE(std::find(jobs.begin(), jobs.end(), job), jobs.end()) << job;
    }
}

// The old combined group always becomes "해적" with "제논", whatever job was saved with it, even
// "나이트로드". Other pairs come back unchanged, unknown names included, so this is no validity check.
TEST(JobCatalog, RestoreGroupMapsOnlyTheLegacyGroup)
{
    using Pair = std::pair<std::string, std::string>;
    EXPECT_EQ(jc::restore_group("도적/해적", "전체"), (Pair{"해적", "제논"}));
    EXPECT_EQ(jc::restore_group("도적/해적", "나이트로드"), (Pair{"해적", "제논"}));
    EXPECT_EQ(jc::restore_group("해적", "제논"), (Pair{"해적", "제논"}));
    EXPECT_EQ(jc::restore_group("전체", "전체"), (Pair{"전체", "전체"}));
    EXPECT_EQ(jc::restore_group("없는 그룹", "없는 직업"), (Pair{"없는 그룹", "없는 직업"}));
}

} // namespace
