/*
 * Tests opening a graphics mode in two ways: inside the test process, where the screen model and
 * the global Parameters can be read directly, and in a forked probe program, where a failed
 * opening can end the process. The probe tests fill scratch folders with driver tables and palette
 * maps, run the probe through a shared helper, and compare its exit status, standard output and
 * standard error. The helper replaces the data folder variables in the child, so the folders a
 * test prepares decide which files are found.
 */
#include "graphics/open_graphics.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/graphics_fixture.h"
#include "program_command.h"

namespace zin::test {
namespace {

// Mode 0 comes first and last in the table, so the loop also covers going back to a smaller mode
// after a larger one.
TEST_F(OpenGraphicsTest, OpensTheSelectedModeRegistersTheDriverAndLoadsThePalette) {
  write_file("TEST.MAP", "4 8 12\n");
  struct {
    std::int16_t mode;
    int width, height;
  } const modes[] = {{0, 320, 200}, {3, 640, 480}, {5, 1024, 768}, {0, 320, 200}};
  // Zero means no number recorded yet; that works because a registered driver is expected to be at
  // least 1.
  std::int16_t first_driver = 0;
  for (const auto& m : modes) {
    SCOPED_TRACE(m.mode);
    Parameters.video_mode = m.mode;
    // A value no successful opening leaves behind, so the check below proves that open_graphics()
    // stored the driver number.
    Parameters.graph_driver = -7;
    open_graphics();
    ASSERT_TRUE(ScreenModel::instance().graphics_open());
    EXPECT_EQ(ScreenModel::instance().width(), m.width);
    EXPECT_EQ(ScreenModel::instance().height(), m.height);
    EXPECT_EQ(Parameters.video_mode, m.mode);
    // Registering the same name again gives the same number.
    EXPECT_GE(Parameters.graph_driver, 1);
    if (first_driver == 0) first_driver = Parameters.graph_driver;
    EXPECT_EQ(Parameters.graph_driver, first_driver);
    // The map file has one line, so just entry 0 changes and the rest stay the grey ramp. File
    // values are divided by 4: 4 8 12 becomes 1 2 3.
    Palette expected = grey_ramp();
    expected[0] = {1, 2, 3};
    EXPECT_EQ(palette(), expected);
    setrgbpalette(0, 33, 33, 63);  // as the zoom box does; the next opening restores it
  }
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct ProbeRun {
  // Stays -1 when no pipe could be made, a value that neither an exit status nor a signal result
  // can equal.
  int status = -1;
  std::string output;
  std::string errors;
};

// Runs the probe in `directory`, standard output and standard error captured, with the
// user's data folder `data_home` and no system data folders.
ProbeRun run_probe(const std::filesystem::path& directory, const std::vector<std::string>& args,
                   const std::filesystem::path& data_home = "/nonexistent") {
  std::vector<std::string> command = command_for(ZIN_OPEN_GRAPHICS_PROBE);
  command.insert(command.end(), args.begin(), args.end());
  const std::vector<char*> argv = argv_of(command);
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {};
  // Standard error goes to a file rather than a second pipe, so the parent has one stream to drain
  // and cannot block on the wrong one.
  const std::filesystem::path errors = directory / "stderr.txt";
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipe_ends[1], STDOUT_FILENO);
    // Opened before chdir(), so a relative `directory` still means the same place.
    const int error_file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (error_file < 0) _exit(127);
    dup2(error_file, STDERR_FILENO);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    setenv("XDG_DATA_DIRS", "/nonexistent-system", 1);
    if (chdir(directory.c_str()) != 0) _exit(127);
    execv(argv[0], argv.data());
    // Reached when execv() fails. _exit() skips the parent's exit handlers and buffered output,
    // which the child inherited.
    _exit(127);
  }
  // The parent must drop its own write end, or read() would never report the end of the output.
  close(pipe_ends[1]);
  ProbeRun run;
  char buffer[256];
  // Drained before waitpid(): a child that filled the pipe would otherwise block while the parent
  // waited for it.
  for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    run.output.append(buffer, n);
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // Death by a signal is kept apart from exit codes: signal 9 gives 1009.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  run.errors = read_file(errors);
  std::filesystem::remove(errors);
  return run;
}

TEST(OpenGraphicsProcess, AFailedOpeningEndsTheProgramAtTheFirstPaletteWrite) {
  const std::string message = "\r\nBGI Error: Graphics not initialized (use 'initgraph')\r\n\r\n";
  ScratchDirectory without_driver;
  ScratchDirectory with_driver;
  std::filesystem::copy_file(shipped("SUPERVGA.BGI"), with_driver.path() / "SUPERVGA.BGI");
  write_file(with_driver.path() / "GAMMA1.MAP", "4 8 12\n");
  // Both folders hold the map, so the driver file is the one difference between them.
  write_file(without_driver.path() / "GAMMA1.MAP", "4 8 12\n");

  const std::string here = without_driver.path().string();
  struct {
    const char* name;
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
       "zintavor: palette NONE.MAP not found in " + with_driver.path().string() +
           ", /nonexistent/zintavor, /nonexistent-system/zintavor and "},
      {"driver file missing",
       without_driver,
       {"SUPERVGA", "0", "GAMMA1.MAP"},
       255,
       message,
       "zintavor: driver file SUPERVGA.BGI not found in " + here +
           ", /nonexistent/zintavor, /nonexistent-system/zintavor and "},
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
    // Compared as a prefix, because the list of searched folders goes on with one more that is not
    // spelled out here.
    EXPECT_EQ(run.errors.substr(0, c.errors.size()), c.errors) << run.errors;
    if (!c.errors.empty()) {
      // One newline means that one line was reported, with no second complaint after it.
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
  // Different numbers from the data folder's copies show which files were read: 40 80 120 becomes
  // 10 20 30.
  write_file(here.path() / "GAMMA1.MAP", "40 80 120\n");
  run = run_probe(here.path(), {"SUPERVGA", "0", "GAMMA1.MAP", "palette"}, data_home.path());
  EXPECT_EQ(run.output, "64x48 driver 1\nentry 0: 10 20 30\n");
  EXPECT_EQ(run.errors, "");

  // The library's message comes only after the line that says what was looked for.
  write_file(here.path() / "SUPERVGA.BGI", "0 64 forty-eight\n");
  // The data folder still holds a good driver file, so this failure shows that a malformed file
  // found first ends the search.
  run = run_probe(here.path(), {"SUPERVGA", "0", "GAMMA1.MAP", "palette"}, data_home.path());
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.errors, "zintavor: SUPERVGA.BGI is not a driver table\n");
}

}  // namespace
}  // namespace zin::test
