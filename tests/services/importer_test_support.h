// Helpers of the importer tests: the shared temporary folder, the fixture
// files and the expected display text of a call that must throw ImportError.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "services/importer/import_error.h"
#include "support/temp_dir.h"

namespace vk::services::importer::testing {

using vk::testing::TempDir;

inline std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(VK_TEST_DIR) / "fixtures" / "importer" / name;
}

// The what() of the ImportError that f throws, or a note that it threw none.
inline std::string error_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const ImportError& e) {
    return e.what();
  }
  return "<no ImportError>";
}

}  // namespace vk::services::importer::testing
