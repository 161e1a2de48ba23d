// The pictures folder a desktop start saves in: user-dirs.dirs read as data, never run.
#include "host/user_dirs.h"

#include <gtest/gtest.h>

#include <fstream>

#include "host/system.h"
#include "support/process.h"

namespace zin {
namespace {

namespace fs = std::filesystem;

// user-dirs.dirs is the XDG desktops' file, with POSIX paths; Windows asks its shell instead.
#ifndef _WIN32
TEST(UserDirs, PlainPathsAreTakenAndAnythingAShellWouldExpandIsNot) {
  const fs::path home = "/home/u";
  struct Case {
    const char* text;
    std::optional<fs::path> folder;
  };
  const Case cases[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", fs::path("/home/u/Pictures")},
      {"# comment\n  XDG_PICTURES_DIR=\"/srv/pics\"  \r\n", fs::path("/srv/pics")},
      {"XDG_PICTURES_DIR=\"$HOME/\"\n", home},  // the tool's way to say "none": the home
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_PICTURES_DIR=\"$HOME/Fotos\"",
       fs::path("/home/u/Fotos")},  // the last one wins, as in the shell
      {"XDG_PICTURES_DIR=\"$HOME/A\"\nXDG_PICTURES_DIR=\"$(rm -rf ~)\"\n",
       fs::path("/home/u/A")},  // a hostile line is skipped, the earlier one stays
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", std::nullopt},
      {"XDG_PICTURES_DIRX=\"$HOME/P\"\n", std::nullopt},
      {"#XDG_PICTURES_DIR=\"$HOME/P\"\n", std::nullopt},
      {"XDG_PICTURES_DIR=$HOME/P\n", std::nullopt},  // unquoted
      {"XDG_PICTURES_DIR=\"relative/P\"\n", std::nullopt},
      {"XDG_PICTURES_DIR=\"$HOMEX/P\"\n", std::nullopt},
      {"XDG_PICTURES_DIR=\"$HOME/`id`\"\n", std::nullopt},
      {"XDG_PICTURES_DIR=\"$HOME/${EVIL}\"\n", std::nullopt},
      {"XDG_PICTURES_DIR=\"$HOME/a\\\"b\"\n", std::nullopt},
      {"XDG_PICTURES_DIR=\"$HOME/a\"b\"\n", std::nullopt},
      {"XDG_PICTURES_DIR=\"$HOME/a\tb\"\n", std::nullopt},
      {"XDG_PICTURES_DIR=\"\n", std::nullopt},
      {"XDG_PICTURES_DIR=\"\"\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(user_dirs_entry(c.text, "XDG_PICTURES_DIR", home), c.folder) << c.text;
  // Without a full home path, "$HOME/..." means nothing; an absolute value still counts.
  EXPECT_EQ(user_dirs_entry("XDG_PICTURES_DIR=\"$HOME/P\"", "XDG_PICTURES_DIR", ""), std::nullopt);
  EXPECT_EQ(user_dirs_entry("XDG_PICTURES_DIR=\"/p\"", "XDG_PICTURES_DIR", ""), fs::path("/p"));
  // A file over the bound is not the tool's.
  std::string big(kMaxUserDirsBytes, '#');
  big += "\nXDG_PICTURES_DIR=\"/p\"\n";
  EXPECT_EQ(user_dirs_entry(big, "XDG_PICTURES_DIR", home), std::nullopt);
}

// The folder as the running program finds it: the config file, else ~/Pictures.
TEST(UserDirs, PicturesFolderFromTheConfigFileElseHomePictures) {
  const fs::path root = fs::path(ZIN_BINARY_DIR) / "tests" / "platform-scratch" / "user-dirs";
  fs::remove_all(root);
  fs::create_directories(root / "config");
  std::vector<std::pair<const char*, std::optional<std::string>>> saved;
  for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
    const char* value = std::getenv(name);
    saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  test::set_environment("HOME", (root / "home").string());
  test::set_environment("XDG_CONFIG_HOME", (root / "config").string());
  EXPECT_EQ(host::user_pictures_folder(), root / "home" / "Pictures");  // no file
  std::ofstream(root / "config" / "user-dirs.dirs")
      << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_PICTURES_DIR=\"`touch " << (root / "ran").string()
      << "`\"\n";
  EXPECT_EQ(host::user_pictures_folder(), root / "home" / "Bilder");
  EXPECT_FALSE(fs::exists(root / "ran"));
  // A folder in the file's place is not read; a relative XDG_CONFIG_HOME is ignored.
  fs::remove(root / "config" / "user-dirs.dirs");
  fs::create_directory(root / "config" / "user-dirs.dirs");
  EXPECT_EQ(host::user_pictures_folder(), root / "home" / "Pictures");
  test::set_environment("XDG_CONFIG_HOME", "config");
  EXPECT_EQ(host::user_pictures_folder(), root / "home" / "Pictures");
  std::string why;
  test::set_environment("HOME", "relative");
  EXPECT_EQ(host::user_pictures_folder(&why), std::nullopt);
  EXPECT_EQ(why, "HOME is not set to a full path");
  for (const auto& [name, value] : saved) test::set_environment(name, value);
}
#endif

}  // namespace
}  // namespace zin
