// No category can be placed inside itself or one of its own subcategories.
#include <gtest/gtest.h>

#include <string>

#include "money_support.h"

namespace vk::commands {
namespace {

using testing::Budget;
using testing::Json;

// Compared in full with the error text, so the exact wording is pinned, and the same sentence must
// serve for a category itself, its child and its grandchild.
const char* const kCycle =
    "A category can't be placed inside itself or one of its own subcategories.";

// An empty parent leaves parent_id out of the request altogether instead of sending an empty
// string.
std::string category(Budget& b, const std::string& name, const std::string& parent = "") {
  Json request = {{"name", name}, {"category_type", "expense"}, {"color", "#123456"}};
  if (!parent.empty()) request["parent_id"] = parent;
  return b.ok("create_category", {{"request", request}})["id"].get<std::string>();
}

TEST(OpsStructureCategoryCycle, AParentThatWouldMakeACycleIsRefused) {
  Budget b;
  const std::string top = category(b, "Top");
  const std::string middle = category(b, "Middle", top);
  const std::string bottom = category(b, "Bottom", middle);
  // The three parents give cycles of one, two and three steps, so a check of the direct parent
  // alone would not be enough.
  for (const std::string& parent : {top, middle, bottom}) {
    SCOPED_TRACE(parent);
    EXPECT_EQ(b.err("update_category", {{"request", {{"id", top}, {"parent_id", parent}}}}),
              kCycle);
  }
  // Still version 1, so none of the three refusals wrote anything.
  EXPECT_EQ(b.ok("get_category", {{"id", top}})["row_version"], 1);
  // Moving a branch elsewhere, or out to the top, is fine.
  const std::string side = category(b, "Side");
  EXPECT_EQ(
      b.ok("update_category", {{"request", {{"id", middle}, {"parent_id", side}}}})["parent_id"],
      side);
  EXPECT_EQ(
      b.ok("update_category", {{"request", {{"id", middle}, {"parent_id", ""}}}})["parent_id"],
      nullptr);
}

TEST(OpsStructureCategoryCycle, ACycleAlreadyStoredElsewhereEndsTheWalk) {
  Budget b;
  const std::string p = category(b, "P");
  const std::string q = category(b, "Q", p);
  // Written with SQL because update_category would refuse it: P and Q are now each other's parent.
  b.exec("UPDATE categories SET parent_id = '" + q + "' WHERE id = '" + p + "'");
  const std::string a = category(b, "A");
  // Walking up from P meets neither A nor a root, so the walk has to stop by itself. A is not on
  // that loop, and its move is accepted.
  EXPECT_EQ(b.ok("update_category", {{"request", {{"id", a}, {"parent_id", p}}}})["parent_id"], p);
}

}  // namespace
}  // namespace vk::commands
