#include <gtest/gtest.h>

#include "capture/LinkList.h"
#include "core/Scheme.h"

namespace pellora {
namespace {

using Links = std::vector<std::string>;

Links LinksOf(std::string_view list) { return LinksToAdd(list, HasScheme); }

TEST(LinksToAdd, ReturnsHttpAndFtpLinksInOrder) {
  EXPECT_EQ(LinksOf("http://a.example/1\r\nftp://joe:s%40@b.example/2%20x\r\nHTTP://a.example/3\r\n"),
            (Links{"http://a.example/1", "ftp://joe:s%40@b.example/2%20x", "HTTP://a.example/3"}));
}

TEST(LinksToAdd, SkipsCommentsBlankLinesAndOtherLinks) {
  EXPECT_EQ(LinksOf("# http://a.example/0\r\n\r\nfile:///etc/passwd\r\nhttps://a.example/1\r\n"
                    "see http://a.example/2\r\nhttp://a.example/3\r\n"),
            Links{"http://a.example/3"});
}

TEST(LinksToAdd, AcceptsLineFeedsAndAnUnterminatedLastLine) {
  EXPECT_EQ(LinksOf("http://a.example/1\nhttp://a.example/2"), (Links{"http://a.example/1", "http://a.example/2"}));
  EXPECT_EQ(LinksOf(" http://a.example/1 "), Links{"http://a.example/1"});
  EXPECT_EQ(LinksOf("http://a.example/1\r"), Links{"http://a.example/1"});
}

TEST(LinksToAdd, EndsAtANul) {
  EXPECT_EQ(LinksOf(std::string_view("http://a.example/1\0http://a.example/2\r\n", 39)), Links{"http://a.example/1"});
}

TEST(LinksToAdd, FindsNothingInAnEmptyText) {
  EXPECT_TRUE(LinksOf("").empty());
  EXPECT_TRUE(LinksOf("\r\n").empty());
}

}  // namespace
}  // namespace pellora
