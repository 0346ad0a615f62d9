// Proxies of the environment, and logins of ~/.netrc.
#include "SimFileServer.h"
#include "WebRig.h"

namespace pellora {
namespace {

constexpr const char* kUrl = "https://o.example/a.bin";
constexpr const char* kNetrc = "/home/u/.netrc";

class WebEnvironment : public testing::Test, public WebRig {
 protected:
  WebEnvironment() : origin(sim.network(), "o.example", 443), proxy(sim.network(), "proxy.example", 3128) {
    program.settings.WebEngine = 2;
    proxy.tunnels = true;
    for (const char* const path : {"/a.bin", "/b.bin"}) {
      origin.File(path, content);
      proxy.File(path, content);
    }
  }
  void PutNetrc(const std::string& text, bool openToOthers = false) {
    sim.disk().Put(kNetrc, text);
    sim.disk().SetOpenToOthers(kNetrc, openToOthers);
  }
  const FetchRequest& LastRequest() { return sim.fetcher().Log().back().request; }

  const SimContent content = SimContent::Generated(100'000, 7);
  SimHttpServer origin;
  SimHttpServer proxy;
};

TEST_F(WebEnvironment, HttpsGoesThroughATunnelOfItsProxy) {
  sim.machine().variables["https_proxy"] = "ann:pw@proxy.example:3128";
  Start(kUrl);
  ASSERT_TRUE(RunUntilFinished()) << sim.Replay();
  EXPECT_EQ(proxy.Requests().at(0).method, "CONNECT");
  EXPECT_EQ(proxy.Requests().at(0).target, "o.example:443");
  EXPECT_EQ(proxy.Requests().at(0).Header("Proxy-Authorization"), "Basic YW5uOnB3");
  EXPECT_EQ(origin.Connections(), 0) << "nothing goes there directly";
}

TEST_F(WebEnvironment, AllLanesGoThroughTheProxy) {
  const SimContent large = SimContent::Generated(20'000'000, 8);
  proxy.File("/large.bin", large);
  proxy.Traits("/large.bin").validators = {{.etag = "\"1\""}};
  sim.machine().variables["all_proxy"] = "http://proxy.example:3128";
  Start("https://o.example/large.bin");
  ASSERT_TRUE(RunUntilFinished()) << sim.Replay();
  EXPECT_TRUE(sim.disk().Holds("/home/u/dl/large.bin", large));
  EXPECT_GE(proxy.Connections(), 4);
  EXPECT_EQ(origin.Connections(), 0);
}

TEST_F(WebEnvironment, HttpAsksItsProxyForTheWholeAddress) {
  sim.machine().variables["http_proxy"] = "http://proxy.example:3128";
  Start("http://o.example/a.bin");
  ASSERT_TRUE(RunUntilFinished()) << sim.Replay();
  EXPECT_EQ(proxy.Requests().at(0).target, "http://o.example/a.bin");
}

TEST_F(WebEnvironment, ExceptedHostIsReachedDirectly) {
  sim.machine().variables = {{"https_proxy", "http://proxy.example:3128"}, {"no_proxy", "localhost,.o.example"}};
  Start(kUrl);
  ASSERT_TRUE(RunUntilFinished()) << sim.Replay();
  EXPECT_EQ(proxy.Connections(), 0);
}

TEST_F(WebEnvironment, ProxyOfTheOptionsComesFirst) {
  sim.machine().variables = {{"https_proxy", "http://none.example:1"}, {"no_proxy", "*"}};
  program.settings.ProxyHTTP = true;
  program.settings.ProxyServer = "proxy.example";
  program.settings.ProxyPort = 3128;
  Start(kUrl);
  ASSERT_TRUE(RunUntilFinished()) << sim.Replay();
  EXPECT_EQ(proxy.Requests().at(0).target, "o.example:443");
}

TEST_F(WebEnvironment, UnusableProxyIsNeverPassedBy) {
  sim.machine().variables["https_proxy"] = "gopher://proxy.example";
  Start(kUrl);
  ASSERT_TRUE(RunUntilStopped()) << sim.Replay();
  EXPECT_EQ(origin.Connections(), 0);
}

TEST_F(WebEnvironment, NetrcGivesTheLoginOfItsHost) {
  PutNetrc("machine other login x password y\nmachine o.example login joe password pw\n");
  origin.Traits("/a.bin").login = "joe:pw";
  Start(kUrl);
  ASSERT_TRUE(RunUntilFinished()) << sim.Replay();
  EXPECT_EQ(origin.Requests().size(), 1U);
  EXPECT_EQ(Record().UserName, "");
  EXPECT_EQ(Record().Password, "");
}

TEST_F(WebEnvironment, LoginOfTheAddressComesBeforeThatOfNetrc) {
  PutNetrc("machine o.example login joe password pw machine o.example login ann password secret\n");
  Start("https://joe:own@o.example/a.bin");
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(LastRequest().password, "own");
  Start("https://ann@o.example/b.bin");
  ASSERT_TRUE(RunUntilFinished(2));
  EXPECT_EQ(LastRequest().user, "ann");
  EXPECT_EQ(LastRequest().password, "secret");
}

TEST_F(WebEnvironment, NetrcThatOthersMayReadCountsForNothing) {
  PutNetrc("machine o.example login joe password pw\n", true);
  Start(kUrl);
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(LastRequest().user, "");
  PutNetrc("machine o.example login joe password pw\n");
  sim.disk().GiveToAnother(kNetrc);
  Start("https://o.example/b.bin");
  ASSERT_TRUE(RunUntilFinished(2));
  EXPECT_EQ(LastRequest().user, "");
}

TEST_F(WebEnvironment, DefaultOfNetrcIsForFtpAlone) {
  PutNetrc("default login anonymous password me@here\n");
  SimFileServer ftp(sim.network(), "f.example", 21);
  ftp.File("/a.bin", content);
  Start(kUrl);
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(LastRequest().user, "");
  Start("ftp://f.example/a.bin");
  ASSERT_TRUE(RunUntilFinished(2));
  EXPECT_EQ(ftp.Requests().at(0).password, "me@here");
}

// The login of the address stays with its origin; where a redirect leads, netrc may name another.
TEST_F(WebEnvironment, RedirectedRequestHasTheLoginOfItsOwnHost) {
  PutNetrc("machine cdn.example login cdn password pw\n");
  SimHttpServer cdn(sim.network(), "cdn.example", 443);
  SimHttpServer other(sim.network(), "other.example", 443);
  origin.Redirect("/r", "https://cdn.example/a.bin");
  origin.Redirect("/s", "https://other.example/b.bin");
  cdn.File("/a.bin", content);
  other.File("/b.bin", content);
  Start("https://joe:own@o.example/r");
  ASSERT_TRUE(RunUntilFinished()) << sim.Replay();
  EXPECT_EQ(LastRequest().user, "cdn");
  Start("https://joe:own@o.example/s");
  ASSERT_TRUE(RunUntilFinished(2)) << sim.Replay();
  EXPECT_EQ(LastRequest().user, "");
  EXPECT_EQ(LastRequest().password, "");
}

TEST_F(WebEnvironment, HeadersWithControlCharactersAreNotSent) {
  origin.Redirect("/r", "/a.bin");
  origin.Traits("/r").setCookies = {
      "a=\x01"
      "b"};
  Start("https://o.example/r");
  ASSERT_TRUE(RunUntilFinished()) << sim.Replay();
  for (const FetchHeader& header : LastRequest().headers) EXPECT_NE(header.name, "Cookie");
}

}  // namespace
}  // namespace pellora
