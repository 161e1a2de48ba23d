// The driver file's mode table: what is accepted and what rejects the whole table.
#include "pc/private/driver_table.h"

#include <gtest/gtest.h>

#include <string>

namespace zin {
namespace {

// The rows mix CRLF, a tab, leading and trailing blanks and a last line without a newline; 32767
// is the highest number and side accepted.
TEST(DriverTableTest, ReadsModesWithCommentsBlankLinesAndLineEnds) {
  const auto table = parse_driver_table(
      "# a comment\n\n  # indented comment\n0 320 200\r\n 7\t100  50 \n32767 32767 32767");
  ASSERT_TRUE(table);
  ASSERT_EQ(table->size(), 3u);
  EXPECT_EQ(table->at(0).width, 320);
  EXPECT_EQ(table->at(0).height, 200);
  EXPECT_EQ(table->at(7).width, 100);
  EXPECT_EQ(table->at(32767).height, 32767);
}

TEST(DriverTableTest, RejectsMalformedTablesWhole) {
  const char* rows[] = {
      "",
      "# nothing but comments\n",
      "0 320 200\n1 640\n",
      "0 320 200 8\n",
      "0 320x200 1\n",
      "a 320 200\n",
      "-1 320 200\n",
      "+1 320 200\n",
      "0 0 200\n",
      "0 320 0\n",
      "0 32768 200\n",
      "0 320 32768\n",
      "32768 1 1\n",
      "99999999999999999999 1 1\n",
      "0 320 200\n0 640 480\n",
      "0 320 200 # trailing comment\n",
  };
  // Several rows pair a good line with a bad one: "0 320 200\n1 640\n" must give no table at all,
  // not a table holding mode 0.
  for (const char* text : rows) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_driver_table(text));
  }
  // Blank lines are allowed, so padding with newlines leaves the size, one byte over the limit, as
  // the sole reason to refuse.
  std::string big = "0 320 200\n";
  big.resize(kMaxDriverFileBytes + 1, '\n');
  EXPECT_FALSE(parse_driver_table(big));
}

}  // namespace
}  // namespace zin
