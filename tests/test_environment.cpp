// Linked into every test program: the tests and the programs they start see no user or
// system data folder, so an installed copy of the data cannot change what they find, and
// keep their session journals in the build folder.
#include "support/process.h"

namespace {

const bool kNoDataFolders = [] {
  zin::test::set_environment(zin::test::user_data_variable(), ZIN_TEST_NO_DATA);
  zin::test::set_environment("XDG_DATA_DIRS", ZIN_TEST_NO_DATA);
  zin::test::set_environment("XDG_STATE_HOME", ZIN_TEST_STATE);
  return true;
}();

}  // namespace
