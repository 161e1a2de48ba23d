// Linked into every test program: the tests and the programs they start see no user or
// system data folder, so an installed copy of the data cannot change what they find.
#include <stdlib.h>

namespace {

const bool kNoDataFolders = [] {
  setenv("XDG_DATA_HOME", ZIN_TEST_NO_DATA, 1);
  setenv("XDG_DATA_DIRS", ZIN_TEST_NO_DATA, 1);
  return true;
}();

}  // namespace
