// Where data files are found: the current folder, the user's, the system's, the install's.
#include "host/data_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace zin {
namespace {

namespace fs = std::filesystem;
using test::set_environment;

#ifdef _WIN32
// Windows has no XDG folders: after the current folder come %APPDATA%\zintavor and the
// programs' own folder, where the zip keeps the data.
TEST(DataFilesWindows, TheCurrentFolderThenAppDataThenTheProgramsFolder) {
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  // Appending "." and normalising leaves a trailing separator, which counts when paths are
  // compared.
  const fs::path programs = (fs::path(self).parent_path() / ".").lexically_normal();
  const char* saved = std::getenv("APPDATA");
  // Copied into a string before the variable changes, since the pointer from getenv() may not
  // survive that.
  const std::optional<std::string> saved_value =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  set_environment("APPDATA", "C:\\Users\\u\\AppData\\Roaming");
  EXPECT_EQ(
      data_folders(),
      (std::vector<fs::path>{"", fs::path("C:\\Users\\u\\AppData\\Roaming\\zintavor"), programs}));
  // With the variable unset its folder drops out of the list, and no empty entry takes its place.
  set_environment("APPDATA", std::nullopt);
  EXPECT_EQ(data_folders(), (std::vector<fs::path>{"", programs}));
  set_environment("APPDATA", saved_value);
}
#else
// The XDG folders of Linux and other Unix-like systems.
class DataFilesTest : public ::testing::Test {
 protected:
  // Gives the test its own tree under the build folder, moves into "here" and points the variables
  // into the tree. The current folder and the environment belong to the whole process, so both are
  // saved first for TearDown().
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::path(ZIN_BINARY_DIR) / "tests" / "platform-scratch" /
            (std::string("data.") + info->name());
    // Files left by an earlier run would be found by the search and change the results.
    fs::remove_all(root_);
    for (const char* dir : {"here", "home/.local/share/zintavor", "xdg-home/zintavor",
                            "sys1/zintavor", "sys2/zintavor"})
      fs::create_directories(root_ / dir);
    saved_cwd_ = fs::current_path();
    fs::current_path(root_ / "here");
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
      const char* value = getenv(name);
      // An unset variable is saved as nullopt, distinct from an empty one, so that TearDown() can
      // unset it again.
      saved_env_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    set_environment("HOME", (root_ / "home").string());
    set_environment("XDG_DATA_HOME", (root_ / "xdg-home").string());
    set_environment("XDG_DATA_DIRS", (root_ / "sys1").string() + ":" + (root_ / "sys2").string());
  }
  void TearDown() override {
    fs::current_path(saved_cwd_);
    for (const auto& [name, value] : saved_env_) set_environment(name, value);
  }
  // The folder must exist already, as a stream creates none. The temporary stream closes at the
  // end of the statement, so the file is complete on return.
  void put(const fs::path& relative) { std::ofstream(root_ / relative) << "x\n"; }
  // Gives the hit relative to root_, or "-" for none. Hits in the current folder come back as
  // relative paths, so the tests compare those with find_data_file() directly.
  std::string found(std::string_view name) {
    const auto path = find_data_file(name);
    return path ? path->lexically_relative(root_).string() : "-";
  }

  fs::path root_, saved_cwd_;
  std::vector<std::pair<std::string, std::optional<std::string> > > saved_env_;
};

// Files are added from the last folder searched to the first, so every new one has to win over
// those already there.
TEST_F(DataFilesTest, TheFirstFolderHoldingTheNameWins) {
  put("sys2/zintavor/A.MAP");
  EXPECT_EQ(found("A.MAP"), "sys2/zintavor/A.MAP");
  put("sys1/zintavor/A.MAP");
  EXPECT_EQ(found("A.MAP"), "sys1/zintavor/A.MAP");
  put("xdg-home/zintavor/A.MAP");
  EXPECT_EQ(found("A.MAP"), "xdg-home/zintavor/A.MAP");
  put("here/A.MAP");
  EXPECT_EQ(find_data_file("A.MAP"), fs::path("A.MAP"));  // the current folder as the PC had it

  // Anything of that name counts, so a folder is refused by name, not passed over in silence.
  fs::create_directories(root_ / "here" / "B.MAP");
  put("sys2/zintavor/B.MAP");
  EXPECT_EQ(find_data_file("B.MAP"), fs::path("B.MAP"));
}

TEST_F(DataFilesTest, NamesWithAFolderAreTakenAsGivenAndEmptyNamesAreNotFound) {
  put("sys1/zintavor/A.MAP");
  fs::create_directories(root_ / "here" / "sub");
  // A.MAP exists in a system folder, yet the name with a folder in front is not looked for there.
  EXPECT_EQ(found("sub/A.MAP"), "-");
  put("here/sub/A.MAP");
  EXPECT_EQ(find_data_file("sub/A.MAP"), fs::path("sub/A.MAP"));
  EXPECT_EQ(found((root_ / "sys1/zintavor/A.MAP").string()), "sys1/zintavor/A.MAP");
  EXPECT_EQ(found(""), "-");
  std::vector<fs::path> searched;
  EXPECT_FALSE(find_data_file("sub/NONE.MAP", &searched));
  // The one place searched is reported by its full path, not as the empty path that stands for the
  // current folder in data_folders().
  EXPECT_EQ(searched, std::vector<fs::path>{fs::current_path()});
}

TEST_F(DataFilesTest, FoldersComeFromTheEnvironmentWithTheStandardDefaults) {
  char self[4096];
  // readlink() adds no terminator, so the string is built from the returned length.
  const ssize_t got = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(got, 0);
  // The install's folder is found from the running program: /opt/bin/test would give
  // /opt/share/zintavor.
  const fs::path install =
      (fs::path(std::string(self, got)).parent_path() / ".." / "share" / "zintavor")
          .lexically_normal();
  const fs::path cwd = fs::current_path();
  // In the expected lists the empty path is the current folder. The last two rows have no usable
  // HOME, so the user's folder is missing, and the last also shows that /a given twice is listed
  // once.
  const struct {
    const char* home;
    const char* data_home;
    const char* data_dirs;
    std::vector<fs::path> folders;
  } rows[] = {
      {"/h", "/x", "/a:/b", {"", "/x/zintavor", "/a/zintavor", "/b/zintavor", install}},
      // Unset or empty: ~/.local/share and /usr/local/share:/usr/share.
      {"/h",
       nullptr,
       nullptr,
       {"", "/h/.local/share/zintavor", "/usr/local/share/zintavor", "/usr/share/zintavor",
        install}},
      {"/h",
       "",
       "",
       {"", "/h/.local/share/zintavor", "/usr/local/share/zintavor", "/usr/share/zintavor",
        install}},
      // Relative entries are not valid and are left out; so are empty ones.
      {"rel", "rel", "x::/a:rel/b:", {"", "/a/zintavor", install}},
      {nullptr, nullptr, "/a:/a", {"", "/a/zintavor", install}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.data_dirs ? row.data_dirs : "(unset)"));
    // Keeps null, which unsets the variable, apart from "", which sets it to nothing; the rows
    // test both.
    const auto set = [](const char* name, const char* value) {
      set_environment(name, value ? std::optional<std::string>(value) : std::nullopt);
    };
    set("HOME", row.home);
    set("XDG_DATA_HOME", row.data_home);
    set("XDG_DATA_DIRS", row.data_dirs);
    EXPECT_EQ(data_folders(), row.folders);
    std::vector<fs::path> searched;
    EXPECT_FALSE(find_data_file("NONE.MAP", &searched));
    std::vector<fs::path> expected = row.folders;
    // data_folders() gives "" for the current folder, while the searched list names it in full for
    // messages.
    expected[0] = cwd;
    EXPECT_EQ(searched, expected);
  }
  EXPECT_EQ(describe_folders({"/a", "/b", "/c"}), "/a, /b and /c");
  EXPECT_EQ(describe_folders({"/a"}), "/a");
}
#endif

}  // namespace
}  // namespace zin
