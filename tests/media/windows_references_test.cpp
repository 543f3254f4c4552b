// FILE:/// references on Windows: the drive letter stays as the client writes it, "\" is
// written as "/" and read back as "\", character by character.
#ifdef _WIN32

#include "media/description_cleanup.h"

#include <gtest/gtest.h>

namespace cenlu {
namespace {

TEST(WindowsReferences, DriveLetterPathsBothWays) {
  struct Case {
    std::string path, reference;
  } cases[] = {
      {"d:\\岑鹭数据包\\宝贝\\1.jpg", "d:/岑鹭数据包/宝贝/1.jpg"},
      {"C:\\Users\\卖家\\a b.jpg", "C:/Users/卖家/a b.jpg"},
      // 0x5C as the second byte of a character is not a separator.
      {"d:\\x\x81\x5C\\1.jpg", "d:/x\x81\x5C/1.jpg"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathForReference(c.path), c.reference) << c.path;
    EXPECT_EQ(PathFromReference(c.reference), c.path) << c.reference;
  }
  EXPECT_EQ(AppendHiddenPicture("<p>x</p>", "d:\\岑鹭数据包\\1.jpg"),
            "<p>x</p><img   width=1 height=1 src=\"\"FILE:///d:/岑鹭数据包/1.jpg\"\">");
}

}  // namespace
}  // namespace cenlu

#endif  // _WIN32
