// The processors the program sizes its threads by: the affinity mask it is
// given and a cgroup quota above it.
#include "base/processors.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/parallel_parts.h"

namespace vk::base {
namespace {

namespace fs = std::filesystem;

TEST(Processors, CountsTheProcessorsOfTheAffinityMaskNotTheMachines) {
  // On a thread of its own, so the test's other threads keep their mask.
  std::thread([] {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const size_t unpinned = processor_count();  // a cgroup quota may hold it lower
    EXPECT_GE(unpinned, 1u);
    EXPECT_LE(unpinned, static_cast<size_t>(CPU_COUNT(&all)));

    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(processor_count(), 1u);
    EXPECT_EQ(parallel_threads(), 1u);

    if (CPU_COUNT(&all) >= 2) {
      int second = first + 1;
      while (!CPU_ISSET(second, &all)) ++second;
      CPU_SET(second, &one);
      ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
      EXPECT_EQ(processor_count(), std::min<size_t>(2, unpinned));
      EXPECT_EQ(parallel_threads(), std::min<size_t>(2, unpinned));
    }
  }).join();
}

// A cgroup v2 hierarchy of three levels, root/a/b, with each level's
// cpu.max as the case gives it (empty: no such file).
class CgroupQuota : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("vk-cgroup-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "a" / "b");
  }
  void TearDown() override { fs::remove_all(root_); }

  void cpu_max(const fs::path& group, const std::string& text) {
    if (!text.empty()) std::ofstream(root_ / group / "cpu.max") << text;
  }

  fs::path root_;
};

TEST_F(CgroupQuota, TheTightestQuotaOnTheWayUpRoundedUp) {
  struct Case {
    const char* name;
    std::string a, b;
    std::optional<size_t> processors;
  };
  const std::vector<Case> cases = {
      {"no quota anywhere", "max 100000\n", "max 100000\n", std::nullopt},
      {"no cpu controller", "", "", std::nullopt},
      {"two processors' worth", "max 100000\n", "200000 100000\n", 2},
      {"a part of one is one", "", "50000 100000\n", 1},
      {"one and a half is two", "", "150000 100000\n", 2},
      {"a parent's tighter quota holds", "100000 100000\n", "400000 100000\n", 1},
      {"a child's tighter quota holds", "400000 50000\n", "300000 100000\n", 3},
      {"a quota without a period", "", "200000\n", std::nullopt},
      {"a quota that is not a number", "", "2x 100000\n", std::nullopt},
      {"a period of zero", "", "200000 0\n", std::nullopt},
  };
  for (const Case& c : cases) {
    fs::remove(root_ / "a" / "cpu.max");
    fs::remove(root_ / "a" / "b" / "cpu.max");
    cpu_max("a", c.a);
    cpu_max("a/b", c.b);
    EXPECT_EQ(cgroup_processor_quota("0::/a/b\n", root_), c.processors) << c.name;
  }
}

TEST_F(CgroupQuota, OnlyTheUnifiedLineNamesTheGroup) {
  cpu_max("a", "200000 100000\n");
  cpu_max("a/b", "100000 100000\n");
  // A v1 controller's line names another group; the v2 line comes last.
  EXPECT_EQ(cgroup_processor_quota("4:memory:/a/b\n1:cpu:/a/b\n0::/a\n", root_), 2u);
  EXPECT_EQ(cgroup_processor_quota("0::/a/b", root_), 1u) << "without a final line feed";
  EXPECT_EQ(cgroup_processor_quota("1:cpu:/a/b\n", root_), std::nullopt) << "v1 only";
  EXPECT_EQ(cgroup_processor_quota("0::/\n", root_), std::nullopt) << "the root group";
  EXPECT_EQ(cgroup_processor_quota("0::/gone\n", root_), std::nullopt) << "not mounted here";
  EXPECT_EQ(cgroup_processor_quota("", root_), std::nullopt);
}

}  // namespace
}  // namespace vk::base
