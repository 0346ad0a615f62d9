#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/ParseUrl.h"

namespace pellora {
namespace {

void ExpectAccepted(const std::string& url, const ParsedUrl& expected) {
  SCOPED_TRACE(url);
  const ParsedUrl parsed = ParseUrl(url);
  EXPECT_EQ(parsed.result, kUrlAccepted);
  EXPECT_EQ(parsed.host, expected.host);
  EXPECT_EQ(parsed.port, expected.port);
  EXPECT_EQ(parsed.fileName, expected.fileName);
  EXPECT_EQ(parsed.path, expected.path);
  EXPECT_EQ(parsed.protocol, expected.protocol);
  EXPECT_EQ(parsed.user, expected.user);
  EXPECT_EQ(parsed.password, expected.password);
}

ParsedUrl Http(std::string host, std::int32_t port, std::string path, std::string fileName) {
  return {kUrlAccepted, std::move(host), port, std::move(fileName), std::move(path), 0, "", ""};
}

ParsedUrl Ftp(std::string host, std::int32_t port, std::string path, std::string fileName,
              std::string user = "anonymous", std::string password = "") {
  return {kUrlAccepted,    std::move(host),    port, std::move(fileName), std::move(path), 1,
          std::move(user), std::move(password)};
}

TEST(ParseUrl, TrimsBlanksAndAcceptsTheSchemeInAnyCase) {
  ExpectAccepted("  HTTP://Site/a/b.zip  ", Http("Site", 80, "/a/b.zip", "b.zip"));
  ExpectAccepted("FtP://site/x", Ftp("site", 21, "/x", "x"));
}

TEST(ParseUrl, DoesNotTrimTabs) { EXPECT_EQ(ParseUrl("\thttp://site/x").result, kUrlRefused); }

TEST(ParseUrl, ReadsThePortAfterTheHost) {
  ExpectAccepted("http://site:8080/f.bin", Http("site", 8080, "/f.bin", "f.bin"));
  ExpectAccepted("http://site:/f.bin", Http("site", 0, "/f.bin", "f.bin"));
  ExpectAccepted("http://site:80:90/f", Http("site", 80, "/f", "f"));
  ExpectAccepted("http://site:8080x/f", Http("site", 8080, "/f", "f"));
}

TEST(ParseUrl, RoundsThePortTiesToEven) {
  ExpectAccepted("http://site:2.5/f", Http("site", 2, "/f", "f"));
  ExpectAccepted("http://site:3.5/f", Http("site", 4, "/f", "f"));
}

TEST(ParseUrl, KeepsANumberOutsideThePortRange) {
  ExpectAccepted("http://site:70000/f", Http("site", 70000, "/f", "f"));
  ExpectAccepted("http://site:-5/f", Http("site", -5, "/f", "f"));
  ExpectAccepted("http://site:2147483647/f", Http("site", 2147483647, "/f", "f"));
}

TEST(ParseUrl, RefusesAPortBeyond32Bits) {
  EXPECT_EQ(ParseUrl("http://site:2147483648/f").result, kUrlRefused);
  EXPECT_EQ(ParseUrl("http://site:2147483647.5/f").result, kUrlRefused);
  EXPECT_EQ(ParseUrl("http://site:-2147483649/f").result, kUrlRefused);
  EXPECT_EQ(ParseUrl("http://site:99999999999/f").result, kUrlRefused);
  EXPECT_EQ(ParseUrl("ftp://bob:pw@site:99999999999/f").result, kUrlRefused);
  EXPECT_EQ(ParseUrl("http://site:" + std::string(1000, '9') + "/f").result, kUrlRefused);
}

TEST(ParseUrl, RefusesAUrlWithoutAPath) {
  EXPECT_EQ(ParseUrl("http://site").result, kUrlRefused);
  EXPECT_EQ(ParseUrl("ftp://site").result, kUrlRefused);
  EXPECT_EQ(ParseUrl("http://").result, kUrlRefused);
}

TEST(ParseUrl, RefusesOtherOrMissingSchemes) {
  for (const char* const url : {"https://site/f", "site/f", "", " ", "http:/site/f", "ftps://site/f", "//site/f"}) {
    EXPECT_EQ(ParseUrl(url).result, kUrlRefused) << url;
  }
}

TEST(ParseUrl, RefusesAUrlTheListFileCannotKeep) {
  const std::string start = "http://site/";
  EXPECT_EQ(ParseUrl(start + std::string(65535 - start.size(), 'x')).result, kUrlAccepted);
  EXPECT_EQ(ParseUrl(start + std::string(65536 - start.size(), 'x')).result, kUrlRefused);
}

TEST(ParseUrl, GivesAnEmptyFileNameForAFolder) {
  ExpectAccepted("http://site/dir/", Http("site", 80, "/dir/", ""));
  ExpectAccepted("http://site/", Http("site", 80, "/", ""));
}

TEST(ParseUrl, AcceptsAnEmptyHost) { ExpectAccepted("http:///f", Http("", 80, "/f", "f")); }

TEST(ParseUrl, KeepsAQueryInPathAndFileName) {
  ExpectAccepted("http://site/get.php?id=4/5", Http("site", 80, "/get.php?id=4/5", "5"));
  ExpectAccepted("http://site/a%20b", Http("site", 80, "/a%20b", "a%20b"));
}

TEST(ParseUrl, ReadsNoLoginForHttp) { ExpectAccepted("http://user:secret@site/f", Http("user", 0, "/f", "f")); }

TEST(ParseUrl, ReadsUserPasswordAndPortForFtp) {
  ExpectAccepted("ftp://bob:pw@site:2121/pub/a.zip", Ftp("site", 2121, "/pub/a.zip", "a.zip", "bob", "pw"));
  ExpectAccepted("ftp://bob:pw@site/a", Ftp("site", 21, "/a", "a", "bob", "pw"));
  ExpectAccepted("ftp://:@site/a", Ftp("site", 21, "/a", "a", "", ""));
  ExpectAccepted("ftp://b:p:q@s@t/a", Ftp("s@t", 21, "/a", "a", "b", "p:q"));
}

TEST(ParseUrl, LogsInAnonymouslyIfUserOrPasswordIsMissing) {
  ExpectAccepted("ftp://site/pub/a.zip", Ftp("site", 21, "/pub/a.zip", "a.zip"));
  ExpectAccepted("ftp://a@site/x", Ftp("a@site", 21, "/x", "x"));
  ExpectAccepted("ftp://site:2121/x", Ftp("site:2121", 21, "/x", "x"));
}

TEST(ParseUrl, RefusesAPortAfterAUserWithoutAPassword) {
  EXPECT_EQ(ParseUrl("ftp://bob@site:2121/x").result, kUrlRefused);
}

TEST(ParseUrl, SurvivesRandomBytes) {
  std::mt19937 random(20);
  const std::string alphabet = "ht:/@.%0192 \r\n\x80\xff?&f\\";
  for (int round = 0; round < 20000; ++round) {
    std::string url = round % 2 == 0 ? "http://" : "ftp://";
    for (unsigned left = random() % 40; left > 0; --left) url += alphabet[random() % alphabet.size()];
    const ParsedUrl parsed = ParseUrl(url);
    if (parsed.result != kUrlAccepted) continue;
    ASSERT_EQ(parsed.path.front(), '/') << url;
    ASSERT_EQ(parsed.fileName.find('/'), std::string::npos) << url;
    ASSERT_TRUE(parsed.path.ends_with("/" + parsed.fileName)) << url;
  }
}

}  // namespace
}  // namespace pellora
