// Logins that servers and proxies demand: where they come from, who is asked, what is remembered.
#include "SimFileServer.h"
#include "WebRig.h"
#include "core/EngineChoice.h"
#include "core/ListFile.h"
#include "core/WebTexts.h"
#include "fetch/WebRecords.h"

namespace pellora {
namespace {

const SecretPlace kPlace{"https", "o.example", 443, "origin"};
const Login kJoe{"joe", "s3cret"};
const std::string kBasicOfJoe = "Basic am9lOnMzY3JldA==";

class WebLogins : public testing::Test, public WebRig {
 protected:
  explicit WebLogins(SimOptions options = {}) : WebRig(std::move(options)) {
    for (SimHttpServer* const server : {&origin, &clear}) {
      for (const char* const path : {"/a.bin", "/b.bin"}) {
        server->File(path, content);
        server->Traits(path).login = "joe:s3cret";
      }
    }
    services->logins.ask = [this](LoginQuestion question) { questions.push_back(std::move(question)); };
    services->logins.notRemembered = [this] { ++notRemembered; };
  }
  // A click, and what is typed into the window.
  void LogIn(const Login& login, bool remember = false, std::int16_t index = 1) {
    Answer(true, index);
    ASSERT_FALSE(questions.empty());
    sim.Do([&] { services->logins.Give(Asked(), login, remember); });
  }
  LoginWish Asked() const { return {questions.back().place, questions.back().named}; }
  std::string Authorization(const SimHttpServer& server, std::size_t request) {
    return server.Requests().at(request).Header("Authorization").value_or("none");
  }

  const SimContent content = SimContent::Generated(5'000'000, 7);
  SimHttpServer origin{sim.network(), "o.example", 443};
  SimHttpServer clear{sim.network(), "c.example", 80};
  std::vector<LoginQuestion> questions;
  int notRemembered = 0;
};

TEST_F(WebLogins, ServerThatDemandsOneIsAskedAboutByAButton) {
  Start("https://o.example/a.bin");
  ASSERT_TRUE(RunUntilAsked());
  EXPECT_EQ(WindowOf()->state.Caption(), "The server requires a user name and a password.");
  EXPECT_EQ(WindowOf()->Command1.Caption(), "Log In...");
  EXPECT_EQ(WindowOf()->Command3.Caption(), "Not Now");
  EXPECT_TRUE(questions.empty()) << "no window comes unasked";
  EXPECT_FALSE(Record().Active);
  LogIn(kJoe);
  EXPECT_EQ(questions.back().place, kPlace);
  EXPECT_FALSE(questions.back().unencrypted);
  ASSERT_TRUE(RunUntilFinished()) << sim.Replay();
  EXPECT_TRUE(sim.disk().Holds("/home/u/dl/a.bin", content));
  EXPECT_FALSE(Asks());
}

TEST_F(WebLogins, QuestionStaysWhileItsWindowIsOpen) {
  Start("https://o.example/a.bin");
  ASSERT_TRUE(RunUntilAsked());
  Answer(true);
  Answer(true);
  EXPECT_EQ(questions.size(), 2U) << "the second raises the window of the first";
  EXPECT_TRUE(Asks());
  sim.Do([&] { questions.front().cancelled(); });
  sim.RunFor(1000);
  EXPECT_FALSE(Asks());
  EXPECT_EQ(Web().reason, "The server requires a user name and a password.");
  EXPECT_EQ(WindowOf()->Command3.Caption(), "Resume Download");
}

TEST_F(WebLogins, WrongOneIsAskedAboutAgainAndSaysSo) {
  Start("https://o.example/a.bin");
  ASSERT_TRUE(RunUntilAsked());
  LogIn({"joe", "wrong"});
  ASSERT_TRUE(RunUntilAsked());
  EXPECT_EQ(WindowOf()->state.Caption(), "The server refused this user name and password.");
  Answer(true);
  EXPECT_EQ(questions.back().user, "joe");
  EXPECT_EQ(questions.back().reason, "The server refused this user name and password.");
  sim.Do([&] { services->logins.Give({kPlace, {}}, kJoe, false); });
  ASSERT_TRUE(RunUntilFinished()) << sim.Replay();
  Start("https://o.example/b.bin");
  ASSERT_TRUE(RunUntilFinished(2)) << "without a question";
}

TEST_F(WebLogins, ServerThatDemandsItInEverOtherWaysRefusesIt) {
  origin.OnEach([](const HttpRequest& request) -> std::optional<HttpFault> {
    const char* const way = request.number % 2 == 1 ? "Digest realm=\"x\", nonce=\"n\"" : "Basic realm=\"x\"";
    return HttpFault{.status = 401, .extraHeaders = std::string("WWW-Authenticate: ") + way + "\r\n"};
  });
  Start("https://joe:s3cret@o.example/a.bin");
  ASSERT_TRUE(RunUntilAsked()) << origin.Requests().size();
  EXPECT_EQ(WindowOf()->state.Caption(), "The server refused this user name and password.");
  EXPECT_LT(origin.Requests().size(), 20U);
}

TEST_F(WebLogins, DownloadsOfOneRealmShareTheAnswer) {
  Start("https://o.example/a.bin");
  Start("https://o.example/b.bin");
  origin.File("/other.bin", content);
  origin.Traits("/other.bin") = {.login = "ann:pw", .realm = "other"};
  Start("https://o.example/other.bin");
  for (const int index : {1, 2, 3}) ASSERT_TRUE(RunUntilAsked(index));
  LogIn(kJoe, false, 2);
  for (const int index : {1, 2}) ASSERT_TRUE(RunUntilFinished(index)) << sim.Replay();
  EXPECT_TRUE(Asks(3));
  LogIn({"ann", "pw"}, false, 3);
  ASSERT_TRUE(RunUntilFinished(3)) << sim.Replay();
}

TEST_F(WebLogins, AddressThatNamesAUserGetsNoOtherUsersLogin) {
  origin.Traits("/b.bin").login = "ann:pw";
  Start("https://joe@o.example/a.bin");
  ASSERT_TRUE(RunUntilAsked());
  LogIn(kJoe);
  ASSERT_TRUE(RunUntilFinished());
  const std::size_t before = origin.Requests().size();
  Start("https://ann@o.example/b.bin");
  ASSERT_TRUE(RunUntilAsked(2));
  for (std::size_t i = before; i < origin.Requests().size(); ++i) EXPECT_NE(Authorization(origin, i), kBasicOfJoe);
  EXPECT_EQ(WindowOf(2)->state.Caption(), "The server requires a user name and a password.");
  LogIn({"ann", "pw"}, false, 2);
  EXPECT_EQ(questions.back().user, "ann");
  ASSERT_TRUE(RunUntilFinished(2)) << sim.Replay();
  Start("https://o.example/a.bin");
  ASSERT_TRUE(RunUntilFinished(3)) << "an address without a user takes the first answer";
}

TEST_F(WebLogins, AnswerWithAnotherUserCountsForTheAddressThatWasAskedAbout) {
  Start("https://bob@o.example/a.bin");
  ASSERT_TRUE(RunUntilAsked());
  LogIn(kJoe);
  ASSERT_TRUE(RunUntilFinished()) << sim.Replay();
}

TEST_F(WebLogins, StoreIsAskedForEachUser) {
  sim.secrets().stored[kPlace] = {kJoe, {"ann", "pw"}};
  origin.Traits("/b.bin").login = "ann:pw";
  Start("https://joe@o.example/a.bin");
  Start("https://ann@o.example/b.bin");
  ASSERT_TRUE(RunUntilFinished(1) && RunUntilFinished(2)) << sim.Replay();
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(sim.secrets().lookUps, 2);
}

TEST_F(WebLogins, DownloadWithMirrorsAsksForTheLoginOfItsOwnAddress) {
  SimHttpServer mirror(sim.network(), "m.example", 443);
  for (const char* const path : {"/a.bin", "/b.bin"}) mirror.File(path, content);
  WebAdd add;
  add.mirrors = {{"https://m.example/a.bin", 1, "", ""}};
  Start("https://o.example/a.bin", add);
  ASSERT_TRUE(RunUntilAsked());
  EXPECT_TRUE(mirror.Requests().empty());
  LogIn(kJoe);
  ASSERT_TRUE(RunUntilFinished()) << sim.Replay();
  EXPECT_EQ(Authorization(origin, origin.Requests().size() - 1), kBasicOfJoe);
  for (const HttpRequest& request : mirror.Requests()) EXPECT_EQ(request.Header("Authorization"), std::nullopt);
}

TEST_F(WebLogins, MirrorsTakeOverWhereNobodyLogsIn) {
  SimHttpServer mirror(sim.network(), "m.example", 443);
  for (const char* const path : {"/a.bin", "/b.bin"}) mirror.File(path, content);
  WebAdd add;
  add.mirrors = {{"https://m.example/a.bin", 1, "", ""}};
  Start("https://o.example/a.bin", add);
  ASSERT_TRUE(RunUntilAsked());
  Answer(false);
  ASSERT_TRUE(RunUntilFinished()) << Web().reason;
  EXPECT_TRUE(sim.disk().Holds("/home/u/dl/a.bin", content));
  add.quiet = true;
  add.mirrors = {{"https://m.example/b.bin", 1, "", ""}};
  Start("https://o.example/b.bin", add);
  ASSERT_TRUE(RunUntilFinished(2)) << "one of many, which nobody watches, asks nothing";
}

TEST_F(WebLogins, NoMeansStoppedWithTheReasonAndResumeAsksAgain) {
  Start("https://o.example/a.bin");
  ASSERT_TRUE(RunUntilAsked());
  Answer(false);
  EXPECT_EQ(Web().reason, "The server requires a user name and a password.");
  Resume();
  ASSERT_TRUE(RunUntilAsked());
  LogIn(kJoe);
  ASSERT_TRUE(RunUntilFinished());
}

TEST_F(WebLogins, ResumeLooksForALoginAgain) {
  for (const bool inStore : {true, false}) {
    const char* const path = inStore ? "/a.bin" : "/b.bin";
    origin.Traits(path) = {.login = "joe:s3cret", .realm = path};
    const std::int16_t index = Start(std::string("https://o.example") + path);
    ASSERT_TRUE(RunUntilAsked(index));
    if (inStore) {
      sim.secrets().stored[{"https", "o.example", 443, path}] = {kJoe};
    } else {
      sim.disk().Put("/home/u/.netrc", "machine o.example login joe password s3cret\n");
      sim.disk().SetOpenToOthers("/home/u/.netrc", false);
    }
    Resume(index);
    ASSERT_TRUE(RunUntilFinished(index, 20'000)) << path;
  }
}

TEST_F(WebLogins, NothingIsSentByHttpBeforeTheServerSaysHow) {
  clear.Traits("/a.bin").auth = FetchAuth::Digest;
  program.settings.WebEngine = 2;
  Start("http://joe:s3cret@c.example/a.bin");
  ASSERT_TRUE(RunUntilFinished()) << sim.Replay();
  EXPECT_EQ(Authorization(clear, 0), "none");
  for (std::size_t i = 1; i < clear.Requests().size(); ++i) EXPECT_TRUE(Authorization(clear, i).starts_with("Digest "));
}

TEST_F(WebLogins, BasicByHttpSaysThatOthersCanReadIt) {
  program.settings.WebEngine = 2;
  Start("http://c.example/a.bin");
  ASSERT_TRUE(RunUntilAsked());
  LogIn(kJoe);
  EXPECT_TRUE(questions.back().unencrypted);
  ASSERT_TRUE(RunUntilFinished());
}

TEST_F(WebLogins, AllSchemesOfTheServerAreAnswered) {
  for (const FetchAuth auth : {FetchAuth::Digest, FetchAuth::Ntlm, FetchAuth::Negotiate}) {
    origin.Traits("/a.bin").auth = auth;
    const std::int16_t index = Start("https://joe:s3cret@o.example/a.bin");
    ASSERT_TRUE(RunUntilFinished(index)) << sim.Replay();
    EXPECT_EQ(sim.fetcher().Log().back().request.auth, auth);
  }
}

TEST_F(WebLogins, NegotiateIsTriedBeforeALoginIsAskedFor) {
  origin.Traits("/a.bin").auth = FetchAuth::Negotiate;
  Start("https://o.example/a.bin");
  ASSERT_TRUE(RunUntilAsked());
  ASSERT_EQ(sim.fetcher().Log().size(), 2U);
  EXPECT_EQ(sim.fetcher().Log()[1].request.auth, FetchAuth::Negotiate);
  EXPECT_EQ(sim.fetcher().Log()[1].request.user, "");
  LogIn(kJoe);
  ASSERT_TRUE(RunUntilFinished()) << sim.Replay();
}

TEST_F(WebLogins, RedirectToAnotherOriginGetsNone) {
  SimHttpServer other(sim.network(), "other.example", 443);
  other.File("/b.bin", content);
  other.Traits("/b.bin").login = "joe:s3cret";
  origin.Redirect("/r", "https://other.example/b.bin");
  Start("https://joe:s3cret@o.example/r");
  ASSERT_TRUE(RunUntilAsked());
  for (const HttpRequest& request : other.Requests()) EXPECT_EQ(request.Header("Authorization"), std::nullopt);
  Answer(true);
  EXPECT_EQ(questions.back().place.host, "other.example");
  EXPECT_EQ(questions.back().user, "");
}

TEST_F(WebLogins, LoginOfTheAddComesBeforeAllOthersAndIsKeptInMemoryAlone) {
  const std::int16_t index = Start("https://ann:pw@o.example/a.bin");
  Pause();
  WebAdd add;
  add.user = "joe";
  add.password = "s3cret";
  RememberAdd(program, *services, index, add);
  Resume();
  ASSERT_TRUE(RunUntilFinished()) << sim.Replay();
  EXPECT_EQ(origin.Requests().front().Header("Authorization"), "Basic am9lOnMzY3JldA==");
  SaveList(program);
  EXPECT_EQ(sim.disk().Get(ListPath(program)).find("s3cret"), std::string::npos);
  EXPECT_EQ(sim.disk().Get("/prog/Pellora.fetch").find("s3cret"), std::string::npos);
}

TEST_F(WebLogins, LaneThatIsRefusedWhileOthersFlowAsksNothing) {
  origin.Always({.wire = {.bytesPerSecond = 300'000}});
  origin.OnRequest(4, {.raw = "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"origin\"\r\n"
                              "Content-Length: 0\r\n\r\n"});
  Start("https://joe:s3cret@o.example/a.bin");
  ASSERT_TRUE(RunUntilFinished()) << sim.Replay();
  EXPECT_TRUE(sim.disk().Holds("/home/u/dl/a.bin", content));
}

TEST_F(WebLogins, FtpServersAreAskedAboutToo) {
  for (const char* const scheme : {"ftp", "ftps", "sftp"}) {
    SimFileServer server(sim.network(), std::string(scheme) + ".example",
                         scheme == std::string("ftp")    ? 21
                         : scheme == std::string("ftps") ? 990
                                                         : 22);
    server.File("/a.bin", content);
    server.User("joe", "s3cret");
    sim.disk().Put("/home/u/.ssh/known_hosts", "sftp.example ssh-ed25519 SHA256:simulated\n");
    program.settings.WebEngine = 2;
    const std::int16_t index = Start(std::string(scheme) + "://joe@" + scheme + ".example/a.bin");
    ASSERT_TRUE(RunUntilAsked(index)) << scheme;
    Answer(true, index);
    EXPECT_EQ(questions.back().user, "joe");
    EXPECT_EQ(questions.back().unencrypted, scheme == std::string("ftp"));
    sim.Do([&] { services->logins.Give(Asked(), kJoe, false); });
    ASSERT_TRUE(RunUntilFinished(index)) << scheme << sim.Replay();
  }
}

TEST_F(WebLogins, RememberedOnesAreStoredOnceTheServerHasAcceptedThem) {
  Start("https://o.example/a.bin");
  ASSERT_TRUE(RunUntilAsked());
  LogIn({"joe", "wrong"}, true);
  ASSERT_TRUE(RunUntilAsked());
  EXPECT_TRUE(sim.secrets().stored[kPlace].empty());
  LogIn(kJoe, true);
  ASSERT_TRUE(RunUntilFinished());
  sim.RunFor(1000);
  EXPECT_EQ(sim.secrets().stored[kPlace], std::vector<Login>{kJoe});
  EXPECT_EQ(notRemembered, 0);
}

TEST_F(WebLogins, StoreIsAskedBeforeTheUser) {
  sim.secrets().stored[kPlace] = {kJoe};
  Start("https://o.example/a.bin");
  Start("https://o.example/b.bin");
  ASSERT_TRUE(RunUntilFinished(1) && RunUntilFinished(2)) << sim.Replay();
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(sim.secrets().lookUps, 1);
}

TEST_F(WebLogins, StoredOneThatIsWrongIsReplaced) {
  sim.secrets().stored[kPlace] = {{"old", "pw"}};
  Start("https://o.example/a.bin");
  ASSERT_TRUE(RunUntilAsked());
  EXPECT_EQ(WindowOf()->state.Caption(), "The server refused this user name and password.");
  LogIn(kJoe, true);
  ASSERT_TRUE(RunUntilFinished());
  sim.RunFor(1000);
  EXPECT_EQ(sim.secrets().stored[kPlace], std::vector<Login>{kJoe});
}

TEST_F(WebLogins, StoreThatDoesNotAnswerIsLeftAfterThirtySecondsWhichIsSaidOnce) {
  sim.secrets().silent = true;
  Start("https://o.example/a.bin");
  ASSERT_FALSE(RunUntilAsked(1, 25'000));
  EXPECT_TRUE(Record().Active);
  ASSERT_TRUE(RunUntilAsked(1, 10'000));
  EXPECT_FALSE(services->logins.CanRemember());
  LogIn(kJoe);
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(notRemembered, 0) << "nothing was to be remembered";
  Start("https://o.example/b.bin");
  ASSERT_TRUE(RunUntilFinished(2, 20'000));
}

TEST_F(WebLogins, WhatCannotBeStoredCountsInThisRunWhichIsSaidOnce) {
  sim.secrets().absent = true;
  Start("https://o.example/a.bin");
  ASSERT_TRUE(RunUntilAsked());
  LogIn(kJoe, true);
  ASSERT_TRUE(RunUntilFinished());
  sim.RunFor(40'000);
  EXPECT_EQ(notRemembered, 1);
  origin.Traits("/b.bin") = {.login = "ann:pw", .realm = "other"};
  Start("https://o.example/b.bin");
  ASSERT_TRUE(RunUntilAsked(2));
  LogIn({"ann", "pw"}, true, 2);
  ASSERT_TRUE(RunUntilFinished(2));
  sim.RunFor(40'000);
  EXPECT_EQ(notRemembered, 1);
}

TEST_F(WebLogins, PauseWhileTheStoreIsAskedEndsTheSearch) {
  sim.secrets().silent = true;
  Start("https://o.example/a.bin");
  ASSERT_TRUE(sim.RunUntil([&] { return sim.secrets().lookUps == 1; }));
  Pause();
  sim.RunFor(60'000);
  EXPECT_FALSE(Asks());
  EXPECT_EQ(Web().standing, WebStanding::Paused);
  Resume();
  ASSERT_TRUE(RunUntilAsked());
}

class WebProxyLogins : public WebLogins {
 protected:
  WebProxyLogins() {
    for (const char* const path : {"/a.bin", "/b.bin"}) proxy.File(path, content);
    proxy.tunnels = true;
    proxy.proxyLogin = "ann:p@w";
    program.settings.ProxyHTTP = true;
    program.settings.ProxyServer = "p.example";
    program.settings.ProxyPort = 3128;
    program.settings.WebEngine = 2;
  }
  SimHttpServer proxy{sim.network(), "p.example", 3128};
};

TEST_F(WebProxyLogins, ProxyIsAskedAboutOnceForAllServers) {
  Start("https://o.example/a.bin");
  Start("http://c.example/b.bin");
  ASSERT_TRUE(RunUntilAsked(1) && RunUntilAsked(2));
  EXPECT_EQ(WindowOf()->state.Caption(), "The proxy p.example requires a user name and a password.");
  LogIn({"ann", "wrong"});
  ASSERT_TRUE(RunUntilAsked(1) && RunUntilAsked(2));
  EXPECT_EQ(WindowOf()->state.Caption(), "The proxy p.example refused this user name and password.");
  LogIn({"ann", "p@w"}, true);
  ASSERT_TRUE(RunUntilFinished(1) && RunUntilFinished(2)) << sim.Replay();
  EXPECT_EQ(origin.Connections() + clear.Connections(), 0) << "nothing goes past it";
  sim.RunFor(1000);
  const SecretPlace place{"proxy", "p.example", 3128, ""};
  EXPECT_EQ(sim.secrets().stored[place], (std::vector<Login>{{"ann", "p@w"}}));
}

TEST_F(WebProxyLogins, LoginMayBeInTheServerField) {
  program.settings.ProxyServer = "http://ann:p%40w@p.example";
  Start("https://o.example/a.bin");
  ASSERT_TRUE(RunUntilFinished()) << sim.Replay();
}

TEST_F(WebProxyLogins, AllSchemesGoThroughTheProxyOfTheOptions) {
  program.settings.ProxyServer = "socks5h://p.example:1080";
  for (const char* const url : {"http://c.example/a.bin", "https://o.example/a.bin", "ftp://c.example/a.bin",
                                "ftps://c.example/a.bin", "sftp://c.example/a.bin"}) {
    Start(url);
    sim.RunFor(100);
    EXPECT_EQ(sim.fetcher().Log().back().request.proxy, "socks5h://p.example:1080") << url;
  }
  EXPECT_EQ(origin.Connections() + clear.Connections(), 0);
}

TEST_F(WebProxyLogins, ClassicEngineDoesNotStartWithAProxyThatItDoesNotKnow) {
  program.settings.WebEngine = 0;
  for (const char* const server : {"socks5h://p.example", "ann:pw@p.example"}) {
    program.settings.ProxyServer = server;
    for (const char* const url : {"http://c.example/a.bin", "ftp://c.example/a.bin"}) {
      const std::int16_t index = Start(url);
      sim.RunFor(10'000);
      EXPECT_FALSE(Record(index).Active);
      EXPECT_EQ(ReasonOf(program, index), TextOf(program, WebText::ClassicProxy));
    }
  }
  EXPECT_EQ(clear.Connections() + proxy.Connections(), 0);
}

}  // namespace
}  // namespace pellora
