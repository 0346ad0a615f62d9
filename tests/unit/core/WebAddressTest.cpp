#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/WebAddress.h"

namespace pellora {
namespace {

// Tests of what follows from an address begin with one that is known to be taken.
WebAddress Parsed(std::string_view text) {
  const std::optional<WebAddress> address = ParseWebAddress(text);
  EXPECT_TRUE(address) << text;
  return address.value_or(WebAddress());
}

std::string Wire(std::string_view text) { return WireUrl(Parsed(text)); }

TEST(WebAddress, TakesTheFiveSchemesInAnyCase) {
  EXPECT_EQ(Wire("HTTPS://site/f"), "https://site/f");
  EXPECT_EQ(Wire("http://site/f"), "http://site/f");
  EXPECT_EQ(Wire("fTp://site/f"), "ftp://site/f");
  EXPECT_EQ(Wire("ftps://site/f"), "ftps://site/f");
  EXPECT_EQ(Wire("sftp://site/f"), "sftp://site/f");
}

TEST(WebAddress, RefusesOtherSchemesAndShapes) {
  for (const char* const text : {"",
                                 " ",
                                 "site/f",
                                 "//site/f",
                                 "file:///etc/passwd",
                                 "https:/site/f",
                                 "https:site/f",
                                 "https//site/f",
                                 "https://",
                                 "https:///f",
                                 "https://:443/f",
                                 "https://u:p@/f",
                                 "ws://site/f",
                                 "javascript:alert(1)",
                                 "https",
                                 "1https://a/b",
                                 "{ttps://a/b",
                                 "svn+ssh://a/b",
                                 "s3://a/b",
                                 "x-y.z://a/b",
                                 "ht{ps://a/b"}) {
    EXPECT_FALSE(ParseWebAddress(text)) << text;
  }
}

TEST(WebAddress, SplitsAnAddressIntoItsParts) {
  const WebAddress expected{WebScheme::Https, "bob", "p:w", "site.example", 8443, "/a/b.zip", "?x=1&y=/2", "#part"};
  EXPECT_EQ(Parsed("  https://bob:p:w@Site.Example:8443/a/b.zip?x=1&y=/2#part  "), expected);
}

TEST(WebAddress, HasTheDefaultPortOfItsScheme) {
  EXPECT_EQ(Parsed("http://s/").port, 80);
  EXPECT_EQ(Parsed("https://s/").port, 443);
  EXPECT_EQ(Parsed("ftp://s/").port, 21);
  EXPECT_EQ(Parsed("ftps://s/").port, 990);
  EXPECT_EQ(Parsed("sftp://s/").port, 22);
  EXPECT_EQ(Parsed("https://s:/f").port, 443);
  EXPECT_EQ(Wire("https://s:443/f"), "https://s/f");
  EXPECT_EQ(Wire("https://s:80/f"), "https://s:80/f");
}

TEST(WebAddress, RefusesPortsThatAreNone) {
  for (const char* const port : {"0", "65536", "-1", "+80", "8x", "x", "80:90", " 80", "99999999999999999999"}) {
    EXPECT_FALSE(ParseWebAddress(std::string("https://s:") + port + "/f")) << port;
  }
  EXPECT_EQ(Parsed("https://s:65535/f").port, 65535);
}

TEST(WebAddress, GetsASlashForAMissingPath) {
  EXPECT_EQ(Wire("https://site"), "https://site/");
  EXPECT_EQ(Wire("https://site?a=b"), "https://site/?a=b");
  EXPECT_EQ(Wire("https://site#top"), "https://site/");
}

TEST(WebAddress, DecodesTheLogin) {
  const WebAddress address = Parsed("ftp://bo%62%40home:p%2Fw%3A%25@site/f");
  EXPECT_EQ(address.user, "bob@home");
  EXPECT_EQ(address.password, "p/w:%");
}

TEST(WebAddress, EndsALoginAtTheLastAtSign) {
  const WebAddress address = Parsed("ftp://bob:p@ss@site/f");
  EXPECT_EQ(address.user, "bob");
  EXPECT_EQ(address.password, "p@ss");
  EXPECT_EQ(address.host, "site");
}

TEST(WebAddress, RefusesABackslashWhereBrowsersSeeTheEndOfTheHost) {
  for (const char* const text : {R"(http://a\@b/)", R"(https://a.example\@b.example/c)", R"(https://u:p\w@b/)",
                                 R"(ftp://a\@b/c)", R"(https://a\b)"}) {
    EXPECT_FALSE(ParseWebAddress(text)) << text;
  }
  // Their logins may name a Windows domain, and browsers know neither.
  EXPECT_EQ(ParseWebAddress(R"(sftp://DOMAIN\joe@b/c)")->user, R"(DOMAIN\joe)");
  EXPECT_EQ(ParseWebAddress("https://u:p%5Cw@b/")->password, R"(p\w)");
}

TEST(WebAddress, AllowsALoginWithoutAPassword) {
  EXPECT_EQ(Parsed("sftp://bob@site/f").user, "bob");
  EXPECT_EQ(Parsed("sftp://bob@site/f").password, "");
}

TEST(WebAddress, RefusesControlCharactersAnywhere) {
  for (int c = 0; c < 0x20; ++c) {
    EXPECT_FALSE(ParseWebAddress(std::string("https://site/a") + static_cast<char>(c) + "b")) << c;
  }
  for (const char* const text :
       {"https://si\nte/f", "https://site/f?a\x7f", "https://site/f#\r\nx", "https://u\tv@site/f"}) {
    EXPECT_FALSE(ParseWebAddress(text)) << text;
  }
}

TEST(WebAddress, RefusesEncodedControlCharactersInLoginsAndPathsOfFtp) {
  EXPECT_FALSE(ParseWebAddress("ftp://u%0d%0aDELE:p@site/f"));
  EXPECT_FALSE(ParseWebAddress("https://u:p%00@site/f"));
  EXPECT_FALSE(ParseWebAddress("ftp://site/a%0D%0ADELE%20b"));
  EXPECT_FALSE(ParseWebAddress("sftp://site/a%00b"));
  EXPECT_EQ(Wire("https://site/a%0Db"), "https://site/a%0Db");
}

TEST(WebAddress, EncodesWhatAPathOrQueryCannotHold) {
  EXPECT_EQ(Wire("https://s/a b/\xC3\xA9.zip?q=\"<\xC3\xA9>`"), "https://s/a%20b/%C3%A9.zip?q=%22%3C%C3%A9%3E%60");
  EXPECT_EQ(Wire("https://s/a\\b|c^{d}"), "https://s/a%5Cb%7Cc%5E%7Bd%7D");
  EXPECT_EQ(Wire("https://s/!$&'()*+,;=:@-._~[]"), "https://s/!$&'()*+,;=:@-._~[]");
}

TEST(WebAddress, KeepsWhatIsEncodedAndEncodesASignThatBeginsNothing) {
  EXPECT_EQ(Wire("https://s/a%2fb%20c"), "https://s/a%2fb%20c");
  EXPECT_EQ(Wire("https://s/100%/%4/%zz?50%"), "https://s/100%25/%254/%25zz?50%25");
  EXPECT_EQ(Wire(Wire("https://s/100%/a b")), Wire("https://s/100%/a b"));
}

TEST(WebAddress, ResolvesDotsInThePath) {
  EXPECT_EQ(Wire("https://s/a/./b/../c"), "https://s/a/c");
  EXPECT_EQ(Wire("https://s/../../x"), "https://s/x");
  EXPECT_EQ(Wire("https://s/a/b/.."), "https://s/a/");
  EXPECT_EQ(Wire("https://s/a/."), "https://s/a/");
  EXPECT_EQ(Wire("https://s/a//b/"), "https://s/a//b/");
  EXPECT_EQ(Wire("https://s/...?/../x"), "https://s/...?/../x");
}

TEST(WebAddress, SendsNoLoginAndNoFragment) { EXPECT_EQ(Wire("https://u:p@site/f?a#b?c"), "https://site/f?a"); }

TEST(WebAddress, TurnsAHostIntoALabels) {
  EXPECT_EQ(Parsed("https://B\xC3\x9C"
                   "CHER.Example/f")
                .host,
            "xn--bcher-kva.example");
  EXPECT_EQ(Parsed("https://b%C3%BC"
                   "cher.example/f")
                .host,
            "xn--bcher-kva.example");
  EXPECT_EQ(Parsed("https://XN--BCHER-KVA.example/f").host, "xn--bcher-kva.example");
  EXPECT_EQ(Parsed("https://\xEF\xBC\x91"
                   "27.0.0.1/f")
                .host,
            "127.0.0.1");  // a fullwidth 1
}

TEST(WebAddress, RefusesHostsThatBecomeMoreThanAHost) {
  for (const char* const host :
       {"a\xEF\xBC\x8F"
        "b",
        "a%2Fb", "a%40b", "a%00b", "a%7Fb", "a b", "a\\b", "a<b", "a%3A80", "\xE2\x84\x80.example", "\xFF.example",
        ".example", "a[b", "[::1", "::1", "[::1]x", "[]", "[g::]"}) {
    EXPECT_FALSE(ParseWebAddress(std::string("https://") + host + "/f")) << host;
  }
  EXPECT_FALSE(ParseWebAddress("https://" + std::string(254, 'a') + "/f"));
  EXPECT_FALSE(ParseWebAddress("https://" + std::string(1013, 'a') + "/f"));
  EXPECT_FALSE(ParseWebAddress("https://[fe80::1%25" + std::string(254, 'a') + "]/f"));
  EXPECT_TRUE(ParseWebAddress("https://" + std::string(253, 'a') + "/f"));
}

TEST(WebAddress, TakesIpv6Literals) {
  EXPECT_EQ(Parsed("https://[2001:DB8::1]:8443/f").host, "2001:db8::1");
  EXPECT_EQ(Parsed("https://[2001:DB8::1]:8443/f").port, 8443);
  EXPECT_EQ(Wire("https://u:p@[::1]/f"), "https://[::1]/f");
  EXPECT_EQ(Parsed("sftp://[fe80::1%25eth0]/f").host, "fe80::1%25eth0");
  EXPECT_EQ(Parsed("sftp://[fe80::1%25a-b.c_d~1Z]/f").host, "fe80::1%25a-b.c_d~1Z");
  for (const char* const host :
       {"::", "1:2:3:4:5:6:7:8", "1::8", "::ffff:192.0.2.1", "1:2:3:4:5:6:192.0.2.1", "1:2:3:4:5:6:7::"}) {
    EXPECT_TRUE(ParseWebAddress(std::string("https://[") + host + "]/f")) << host;
  }
}

TEST(WebAddress, RefusesWhatIsNoIpv6Literal) {
  for (const char* const host : {":",
                                 ":::",
                                 "1:2:3:4:5:6:7",
                                 "1:2:3:4:5:6:7:8:9",
                                 "1::2::3",
                                 "12345::",
                                 "::1.2.3",
                                 "::1.2.3.256",
                                 "::1.x.3.4",
                                 "::1.2x.3.4",
                                 "::1.0002.3.4",
                                 "::1.-2.3.4",
                                 "::1.99999999999.3.4",
                                 "::g",
                                 "1:2:3:4::5:6:7:8",
                                 "fe80::1%25a!b",
                                 "1.2.3.4::",
                                 "::1.2.3.4.5",
                                 "fe80::1%",
                                 "fe80::1%25",
                                 "fe80::1%eth0",
                                 "fe80::1%25e/h",
                                 "v1.x"}) {
    EXPECT_FALSE(ParseWebAddress(std::string("https://[") + host + "]/f")) << host;
  }
}

TEST(WebAddress, RefusesWhatIsLongerThanTheListKeeps) {
  const std::string start = "https://s/";
  EXPECT_TRUE(ParseWebAddress(start + std::string(65535 - start.size(), 'a')));
  EXPECT_FALSE(ParseWebAddress(start + std::string(65536 - start.size(), 'a')));
  EXPECT_FALSE(ParseWebAddress(start + std::string(30000, ' ') + "a"));  // encoded it is too long
}

TEST(WebAddress, ListsAnAddressAsGivenWithoutItsPassword) {
  EXPECT_EQ(WithoutPassword("HTTPS://Bob:secret@Site/a b#c"), "HTTPS://Bob@Site/a b#c");
  EXPECT_EQ(WithoutPassword("ftp://bob:p@ss:w@site/f"), "ftp://bob@site/f");
  EXPECT_EQ(WithoutPassword("ftp://:secret@site/f"), "ftp://@site/f");
  EXPECT_EQ(WithoutPassword("ftp://bob@site:21/f"), "ftp://bob@site:21/f");
  EXPECT_EQ(WithoutPassword("https://site/a:b@c"), "https://site/a:b@c");
  EXPECT_EQ(WithoutPassword("https://site?a:b@c"), "https://site?a:b@c");
  EXPECT_EQ(WithoutPassword("a:b@c"), "a:b@c");
  EXPECT_EQ(WithoutPassword("a@b://c/d"), "a@b://c/d");
  EXPECT_EQ(WithoutPassword("odd://u:secret@\\"), "odd://u@\\");
}

TEST(WebAddress, NamesTheOriginWithoutADefaultPort) {
  EXPECT_EQ(OriginOf(Parsed("https://u:p@Site:443/f?x#y")), "https://site");
  EXPECT_EQ(OriginOf(Parsed("http://[::1]:81/f")), "http://[::1]:81");
}

TEST(WebAddress, SharesSecretsWithinAnOriginAndWithHttpsOfTheSameHostOnly) {
  const auto shares = [](const char* from, const char* to) { return SharesSecrets(Parsed(from), Parsed(to)); };
  EXPECT_TRUE(shares("https://a/x", "https://A:443/y"));
  EXPECT_TRUE(shares("http://a/x", "https://a/x"));
  EXPECT_TRUE(shares("http://a:8080/x", "https://a/x"));
  EXPECT_TRUE(
      shares("https://b\xC3\xBC"
             "cher/x",
             "https://xn--bcher-kva/x"));
  EXPECT_FALSE(shares("https://a/x", "http://a/x"));
  EXPECT_FALSE(shares("https://a/x", "https://b/x"));
  EXPECT_FALSE(shares("https://a/x", "https://www.a/x"));
  EXPECT_FALSE(shares("https://a/x", "https://a:8443/x"));
  EXPECT_FALSE(shares("http://a/x", "https://b/x"));
  EXPECT_FALSE(shares("http://a/x", "http://a:81/x"));
  EXPECT_FALSE(shares("ftp://a/x", "ftps://a/x"));
}

TEST(WebAddress, TellsOtherOriginsOnlyTheOriginOfThePage) {
  const auto referrer = [](const char* page, const char* to) { return ReferrerFor(Parsed(page), Parsed(to)); };
  EXPECT_EQ(referrer("https://u:p@a/page?x#y", "https://a/f"), "https://a/page?x");
  EXPECT_EQ(referrer("https://a/page?x#y", "https://b/f"), "https://a/");
  EXPECT_EQ(referrer("http://a/page", "https://a/f"), "http://a/");
  EXPECT_EQ(referrer("https://a/page", "http://a/f"), "");
  EXPECT_EQ(referrer("https://a/page", "ftps://a/f"), "");
  EXPECT_EQ(referrer("ftps://a/page", "https://a/f"), "");
}

TEST(WebAddress, NamesAFileWhereThePathEndsInAnExtension) {
  for (const char* const text :
       {"https://s/a.zip", "https://s/x/a.tar.7z?q", "sftp://s/a.b.C", "https://s/a%2Emp3#x"}) {
    EXPECT_TRUE(NamesAFile(Parsed(text))) << text;
  }
  for (const char* const text : {"https://site.zip", "https://site.zip/", "https://s/a", "https://s/a.zip/",
                                 "https://s/?f=a.zip", "https://s/.profile", "https://s/a.", "https://s/v1.2",
                                 "https://s/a.extension1", "https://s/a.b-c", "https://s/d.d/b"}) {
    EXPECT_FALSE(NamesAFile(Parsed(text))) << text;
  }
}

std::string Redirected(std::string_view base, std::string_view location) {
  const ResolvedRedirect redirect = ResolveRedirect(Parsed(base), location);
  EXPECT_EQ(redirect.fault, RedirectFault::None) << location;
  return WireUrl(redirect.address);
}

TEST(WebRedirect, ResolvesReferencesLikeTheExamplesOfTheRfc) {
  const struct {
    const char* reference;
    const char* target;
  } cases[] = {
      {"./g", "/b/c/g"}, {"g/", "/b/c/g/"},   {"/g", "/g"},         {"?y", "/b/c/d;p?y"}, {"g?y", "/b/c/g?y"},
      {";x", "/b/c/;x"}, {"g;x", "/b/c/g;x"}, {".", "/b/c/"},       {"..", "/b/"},        {"../g", "/b/g"},
      {"../..", "/"},    {"../../g", "/g"},   {"../../../g", "/g"}, {"/./g", "/g"},       {"/../g", "/g"},
      {"g.", "/b/c/g."}, {"..g", "/b/c/..g"}, {"g#s", "/b/c/g"},    {"#s", "/b/c/d;p?q"}, {"g;x=1/../y", "/b/c/y"},
  };
  for (const auto& [reference, target] : cases) {
    EXPECT_EQ(Redirected("http://a/b/c/d;p?q", reference), std::string("http://a") + target) << reference;
  }
}

TEST(WebRedirect, GoesToOtherHostsPortsAndHttps) {
  EXPECT_EQ(Redirected("https://a:8443/x", "//b/y"), "https://b/y");
  EXPECT_EQ(Redirected("https://a:8443/x", "/y"), "https://a:8443/y");
  EXPECT_EQ(Redirected("https://a:8443/x", "https://a/y"), "https://a/y");
  EXPECT_EQ(Redirected("http://a/x", " \tHTTPS://a/y z "), "https://a/y%20z");
  EXPECT_EQ(Redirected("http://a/x", "ftp://b/y"), "ftp://b/y");
  EXPECT_EQ(Redirected("https://[::1]:81/x", "y"), "https://[::1]:81/y");
}

TEST(WebRedirect, DropsTheLoginOfTheBase) {
  const ResolvedRedirect redirect = ResolveRedirect(Parsed("https://u:p@a/x"), "/y");
  EXPECT_EQ(redirect.address.user, "");
  EXPECT_EQ(redirect.address.password, "");
  EXPECT_EQ(ResolveRedirect(Parsed("https://a/x"), "https://v:q@b/y").address.user, "v");
}

TEST(WebRedirect, NamesWhyItLeadsNowhere) {
  const auto fault = [](const char* base, const std::string& location) {
    return ResolveRedirect(Parsed(base), location).fault;
  };
  EXPECT_EQ(fault("https://a/x", "http://a/x"), RedirectFault::LessSafe);
  EXPECT_EQ(fault("https://a/x", "ftp://a/x"), RedirectFault::LessSafe);
  EXPECT_EQ(fault("https://a/x", "file:///etc/passwd"), RedirectFault::OtherScheme);
  EXPECT_EQ(fault("https://a/x", "mailto:bob"), RedirectFault::OtherScheme);
  EXPECT_EQ(fault("https://a/x", "sftp://a/x"), RedirectFault::OtherScheme);
  EXPECT_EQ(fault("https://a/x", ""), RedirectFault::Unreadable);
  EXPECT_EQ(fault("https://a/x", " "), RedirectFault::Unreadable);
  EXPECT_EQ(fault("https://a/x", "https://"), RedirectFault::Unreadable);
  EXPECT_EQ(fault("https://a/x", "https:y"), RedirectFault::Unreadable);
  EXPECT_EQ(fault("https://a/x", "/a\r\nb"), RedirectFault::Unreadable);
  EXPECT_EQ(fault("https://a/x", "/" + std::string(65535, 'y')), RedirectFault::Unreadable);
}

}  // namespace
}  // namespace pellora
