// The path guard: every file path that a local command reads or writes on
// the interface's behalf passes here first.
//
// The home directory is $HOME when it is set and not empty, else the home
// folder of the user's account entry. A home that is relative, or that is
// the root folder, counts as undeterminable. A path lies inside a folder
// when the folder is a prefix of it component by component (the folder
// itself counts; a sibling such as .sshkeys beside .ssh does not). A path is
// inside the home when it lies inside the home as reported or inside the
// home's resolved (symlink-free) form.
//
// The refused folders, tested in this order under the home: .ssh, .gnupg,
// .config/systemd, .local/share/keyrings. They hold keys, credentials and
// service definitions that no backup or statement file has business in.
//
// Every refusal is a PathError whose what() is the sentence the command
// answers with. The guard reads the file system only to resolve paths: it
// opens, creates and changes nothing, and takes no lock.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/environment.h"
#include "base/error.h"

namespace vk::commands {

class PathError : public base::Error {
 public:
  enum class Kind {
    Invalid,           // "Invalid path: {detail}"
    NoHome,            // "Could not determine home directory"
    OutsideHome,       // "Path must be within user's home directory"
    AccessRefused,     // "Access to {folder} is not allowed"
    NoParent,          // "Invalid path: no parent directory"
    MissingParent,     // "Parent directory does not exist"
    WriteRefused,      // "Writing to {folder} is not allowed"
    TargetSymlink,     // "Invalid path: the file is a symbolic link"
    TargetNotRegular,  // "Invalid path: not a regular file"
  };

  static PathError invalid_os(int error_number);
  static PathError no_home();
  static PathError outside_home();
  static PathError access_refused(std::string_view folder);
  static PathError no_parent();
  static PathError missing_parent();
  static PathError write_refused(std::string_view folder);
  static PathError target_symlink();
  static PathError target_not_regular();

  Kind kind() const noexcept { return kind_; }

 private:
  PathError(Kind kind, const std::string& text) : base::Error(text), kind_(kind) {}
  Kind kind_;
};

// The home directory as described above, lexically normalised without a
// trailing separator; nullopt when it cannot be determined.
std::optional<std::filesystem::path> home_directory(const base::Environment& env);

// For a file the command reads: resolves the path (it must exist; a relative
// path is taken against the working folder, a leading tilde is not expanded)
// and returns the absolute, symlink-free path. Refuses, in this order: a
// path that does not resolve (Invalid, with the system's text), no home
// (NoHome), outside the home (OutsideHome), inside a refused folder
// (AccessRefused, naming the first that matches).
std::filesystem::path validate_path(std::string_view path, const base::Environment& env);

// For a file the backup export writes: checks the folder it goes into and
// returns the file's path in the resolved folder. Refuses, in this order: a
// path without a parent folder (NoParent: empty, or a root); a parent that
// does not exist (MissingParent; a bare file name has the empty parent);
// a parent that does not resolve (Invalid); no home (NoHome); a resolved
// parent outside the home (OutsideHome) or inside a refused folder
// (WriteRefused); an existing target that is a symbolic link
// (TargetSymlink) or anything but a regular file (TargetNotRegular).
std::filesystem::path validate_export_path(std::string_view path, const base::Environment& env);

}  // namespace vk::commands
