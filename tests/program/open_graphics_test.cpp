/*
 * Checks opening graphics from two sides: calls made inside the test process, and whole runs of a
 * small probe program. The in-process test opens several modes in a row and reads the result from
 * the screen model and Parameters. A failed opening ends the process, so those cases go through
 * run_probe, which starts the probe in a scratch directory with a controlled environment and hands
 * back its exit status, standard output and standard error. The last test uses the same path to
 * check which folder a driver or palette file is taken from.
 */
#include "program/open_graphics.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program/open_graphics_fixture.h"
#include "support/process.h"

namespace zin::test {
namespace {

TEST_F(OpenGraphicsTest, OpensTheSelectedModeRegistersTheDriverAndLoadsThePalette) {
  write_file("TEST.MAP", "4 8 12\n");
  struct {
    std::int16_t mode;
    int width, height;
  } const modes[] = {{0, 320, 200}, {3, 640, 480}, {5, 1024, 768}, {0, 320, 200}};
  std::int16_t first_driver = 0;
  // No closegraph comes between rounds, so each opening after the first starts with graphics still
  // open. The last round returns to mode 0, from 1024x768 back down to 320x200.
  for (const auto& m : modes) {
    SCOPED_TRACE(m.mode);
    Parameters.video_mode = m.mode;
    // A marker no registration gives: if open_graphics left the field alone, the check for at
    // least 1 would fail.
    Parameters.graph_driver = -7;
    open_graphics();
    ASSERT_TRUE(ScreenModel::instance().graphics_open());
    EXPECT_EQ(ScreenModel::instance().width(), m.width);
    EXPECT_EQ(ScreenModel::instance().height(), m.height);
    EXPECT_EQ(Parameters.video_mode, m.mode);
    // Registering the same name again gives the same number.
    EXPECT_GE(Parameters.graph_driver, 1);
    // Zero means no number recorded yet; the first round sets it and later rounds must match it.
    if (first_driver == 0) first_driver = Parameters.graph_driver;
    EXPECT_EQ(Parameters.graph_driver, first_driver);
    // The file's single triple 4 8 12 is divided by 4 to give entry 0 as 1 2 3; the other 255
    // entries stay grey.
    Palette expected = grey_ramp();
    expected[0] = {1, 2, 3};
    EXPECT_EQ(palette(), expected);
    setrgbpalette(0, 33, 33, 63);  // as the zoom box does; the next opening restores it
  }
}

// Binary mode keeps "\r\n" as written, since the expected messages are compared byte for byte. A
// file that cannot be opened gives an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct ProbeRun {
  int status = -1;
  std::string output;
  std::string errors;
};

// Runs the probe in `directory`, standard output and standard error captured, with the
// user's data folder `data_home` and no system data folders.
ProbeRun run_probe(const std::filesystem::path& directory, const std::vector<std::string>& args,
                   const std::filesystem::path& data_home = "/nonexistent") {
  // The captures lie in the probe's own working directory, so they are read and then removed
  // before returning; the next run there finds only the files its test put in place.
  const std::filesystem::path out = directory / "stdout.txt";
  const std::filesystem::path errors = directory / "stderr.txt";
  ProbeRun run;
  run.status = run_process(
      ZIN_OPEN_GRAPHICS_PROBE, args, directory, out, errors,
      {{user_data_variable(), data_home.string()}, {"XDG_DATA_DIRS", "/nonexistent-system"}});
  run.output = read_file(out);
  run.errors = read_file(errors);
  std::filesystem::remove(out);
  std::filesystem::remove(errors);
  return run;
}

// The data folders searched after the current one, as the messages name them.
std::string other_folders() {
#ifdef _WIN32
  // The text stops at " and " because the messages go on to name a further folder, which the tests
  // leave unchecked.
  return (std::filesystem::path("/nonexistent") / "zintavor").string() + " and ";
#else
  return "/nonexistent/zintavor, /nonexistent-system/zintavor and ";
#endif
}

TEST(OpenGraphicsProcess, AFailedOpeningEndsTheProgramAtTheFirstPaletteWrite) {
  const std::string message = "\r\nBGI Error: Graphics not initialized (use 'initgraph')\r\n\r\n";
  ScratchDirectory without_driver;
  ScratchDirectory with_driver;
  std::filesystem::copy_file(shipped("SUPERVGA.BGI"), with_driver.path() / "SUPERVGA.BGI");
  write_file(with_driver.path() / "GAMMA1.MAP", "4 8 12\n");
  write_file(without_driver.path() / "GAMMA1.MAP", "4 8 12\n");

  const std::string here = without_driver.path().string();
  struct {
    const char* name;
    // A reference, because a copied ScratchDirectory would delete the shared folder when the copy
    // is destroyed.
    const ScratchDirectory& directory;
    std::vector<std::string> args;
    int status;
    std::string output;
    std::string errors;  // what standard error says, before the library's message
  } const cases[] = {
      {"opens", with_driver, {"SUPERVGA", "0", "GAMMA1.MAP"}, 0, "320x200 driver 1\n", ""},
      {"missing map file is no failure",
       with_driver,
       {"SUPERVGA", "3", "NONE.MAP"},
       0,
       "640x480 driver 1\n",
       "zintavor: palette NONE.MAP not found in " + with_driver.path().string() + ", " +
           other_folders()},
      {"driver file missing",
       without_driver,
       {"SUPERVGA", "0", "GAMMA1.MAP"},
       255,
       message,
       "zintavor: driver file SUPERVGA.BGI not found in " + here + ", " + other_folders()},
      {"driver of another name",
       with_driver,
       {"OTHERVGA", "0", "GAMMA1.MAP"},
       255,
       message,
       "zintavor: driver file OTHERVGA.BGI not found in "},
      {"mode the driver rejects",
       with_driver,
       {"SUPERVGA", "-1", "GAMMA1.MAP"},
       255,
       message,
       "zintavor: video mode -1 is not in driver file SUPERVGA.BGI\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProbeRun run = run_probe(c.directory.path(), c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.output, c.output);
    // Only the beginning is compared, as the expected text may stop before the last folder name;
    // the full text is printed on a mismatch.
    EXPECT_EQ(run.errors.substr(0, c.errors.size()), c.errors) << run.errors;
    if (!c.errors.empty()) {
      // The prefix cannot show extra output after it, so the line count makes sure that one line
      // is all there is.
      EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1);
    }
  }
}

TEST(OpenGraphicsProcess, DriverAndPalettesAreFoundInTheDataFoldersAfterTheCurrentFolder) {
  ScratchDirectory here;
  ScratchDirectory data_home;
  const auto data = data_home.path() / "zintavor";
  std::filesystem::create_directories(data);
  std::filesystem::copy_file(shipped("SUPERVGA.BGI"), data / "SUPERVGA.BGI");
  write_file(data / "GAMMA1.MAP", "4 8 12\n");
  ProbeRun run =
      run_probe(here.path(), {"SUPERVGA", "0", "GAMMA1.MAP", "palette"}, data_home.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "320x200 driver 1\nentry 0: 1 2 3\n");
  EXPECT_EQ(run.errors, "");

  // The current folder's files come first.
  write_file(here.path() / "SUPERVGA.BGI", "0 64 48\n");
  // Both local files differ from those in the data folder, so the output tells which were read:
  // 64x48 instead of 320x200, and 40 80 120 divided by 4 gives 10 20 30 instead of 1 2 3.
  write_file(here.path() / "GAMMA1.MAP", "40 80 120\n");
  run = run_probe(here.path(), {"SUPERVGA", "0", "GAMMA1.MAP", "palette"}, data_home.path());
  EXPECT_EQ(run.output, "64x48 driver 1\nentry 0: 10 20 30\n");
  EXPECT_EQ(run.errors, "");

  // The library's message comes only after the line that says what was looked for.
  write_file(here.path() / "SUPERVGA.BGI", "0 64 forty-eight\n");
  run = run_probe(here.path(), {"SUPERVGA", "0", "GAMMA1.MAP", "palette"}, data_home.path());
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.errors, "zintavor: SUPERVGA.BGI is not a driver table\n");
}

}  // namespace
}  // namespace zin::test
