// Categories through the commands: listing, creating, updating (the reply
// as changed in memory, the parent rules) and deactivating.
#include <gtest/gtest.h>

#include "money_support.h"

namespace vk::commands {
namespace {

using testing::Budget;
using testing::Json;
using testing::OrderedJson;

// Wraps the fields in the `request` object the command expects and returns the reply, which
// callers use for the new id.
OrderedJson create(Budget& b, const Json& request) {
  return b.ok("create_category", {{"request", request}});
}

// Tells whether the category list shows the id. That differs from whether it exists: a deactivated
// category is missing here but can still be read with get_category.
bool listed(Budget& b, const std::string& id) {
  for (const auto& c : b.ok("get_categories"))
    if (c["id"] == id) return true;
  return false;
}

TEST(StructureCategories, ListingCreatingAndReading) {
  Budget b;
  const size_t builtins = b.ok("get_categories").size();
  // A fresh budget already holds these categories, so the counts below are relative to them.
  // Adding or removing a built-in one changes this number.
  EXPECT_EQ(builtins, 35u);

  auto made = create(b, {{"name", "Aardvark care"},
                         {"category_type", "expense"},
                         {"color", "#abcdef"},
                         {"icon", "paw"}});
  EXPECT_EQ(made["is_system"], false);
  EXPECT_EQ(made["is_active"], true);
  EXPECT_EQ(made["row_version"], 1);
  EXPECT_EQ(made["parent_id"], nullptr);
  const std::string id = made["id"];
  // For a new category the reply and the stored record agree in full; after an update they do not,
  // as the next test shows.
  EXPECT_EQ(b.ok("get_category", {{"id", id}}), made);

  auto all = b.ok("get_categories");
  ASSERT_EQ(all.size(), builtins + 1);
  // "Aardvark care" would come early in a plain alphabetical list, so finding it last shows that
  // the built-in ones are sorted ahead.
  EXPECT_EQ(all.back()["id"], id);  // built-in ones first, whatever the name
  EXPECT_EQ(all.front()["is_system"], true);

  // An unknown parent is not checked for beforehand; the database's foreign key refuses it, and
  // its message reaches the caller.
  EXPECT_EQ(b.err("create_category", {{"request",
                                       {{"name", "Orphan"},
                                        {"category_type", "income"},
                                        {"color", "#000"},
                                        {"parent_id", "no-such-parent"}}}}),
            "SQLite error: FOREIGN KEY constraint failed");
  // The refused category left no row behind.
  EXPECT_EQ(b.ok("get_categories").size(), builtins + 1);
}

// Follows one child category through the ways a request can speak of its parent: not at all, as
// null, as an empty string, and as an id that does not exist.
TEST(StructureCategories, UpdateRepliesAsChangedInMemoryAndHandlesTheParent) {
  Budget b;
  const std::string parent =
      create(b, {{"name", "Home"}, {"category_type", "expense"}, {"color", "#111"}})["id"];
  const std::string child = create(b, {{"name", "Garden"},
                                       {"category_type", "expense"},
                                       {"color", "#222"},
                                       {"parent_id", parent}})["id"];

  auto reply = b.ok("update_category", {{"request", {{"id", child}, {"name", "Yard"}}}});
  EXPECT_EQ(reply["name"], "Yard");
  EXPECT_EQ(reply["parent_id"], parent);  // absent: kept
  EXPECT_EQ(reply["row_version"], 1);     // as read before the write
  // The stored version has moved on to 2 while the reply said 1, so a caller that needs the
  // current version has to read the category again.
  EXPECT_EQ(b.ok("get_category", {{"id", child}})["row_version"], 2);

  // Null means the same as leaving the key out, so it cannot be used to detach a child; the empty
  // string does that.
  reply = b.ok("update_category", {{"request", {{"id", child}, {"parent_id", nullptr}}}});
  EXPECT_EQ(reply["parent_id"], parent);  // null: kept
  reply = b.ok("update_category", {{"request", {{"id", child}, {"parent_id", ""}}}});
  EXPECT_EQ(reply["parent_id"], nullptr);  // empty: top-level
  // Read back from the store, because the reply alone would not prove that the parent was cleared
  // there.
  EXPECT_EQ(b.ok("get_category", {{"id", child}})["parent_id"], nullptr);
  EXPECT_EQ(b.ok("get_category", {{"id", child}})["category_type"], "expense");

  EXPECT_EQ(b.err("update_category", {{"request", {{"id", child}, {"parent_id", "nope"}}}}),
            "SQLite error: FOREIGN KEY constraint failed");
}

TEST(StructureCategories, DeletingDeactivatesUserCategoriesOnly) {
  Budget b;
  const std::string mine =
      create(b, {{"name", "Mine"}, {"category_type", "expense"}, {"color", "#333"}})["id"];

  // Deleting a built-in category, or an id that does not exist, is answered like a success and
  // changes nothing. Callers cannot tell from the reply whether a category was switched off.
  EXPECT_EQ(b.ok("delete_category", {{"id", "cat_expense_coffee"}}), nullptr);
  EXPECT_TRUE(listed(b, "cat_expense_coffee"));
  EXPECT_EQ(b.ok("delete_category", {{"id", "no-such-category"}}), nullptr);

  EXPECT_EQ(b.ok("delete_category", {{"id", mine}}), nullptr);
  EXPECT_FALSE(listed(b, mine));
  // The row stays, marked inactive, so whatever refers to the category still finds it.
  EXPECT_EQ(b.ok("get_category", {{"id", mine}})["is_active"], false);

  // An update can switch any category off, a built-in one too, and back on.
  b.ok("update_category", {{"request", {{"id", "cat_expense_coffee"}, {"is_active", false}}}});
  EXPECT_FALSE(listed(b, "cat_expense_coffee"));
  // Reactivation goes through the same update; there is no need to create the category anew.
  b.ok("update_category", {{"request", {{"id", mine}, {"is_active", true}}}});
  EXPECT_TRUE(listed(b, mine));
}

}  // namespace
}  // namespace vk::commands
