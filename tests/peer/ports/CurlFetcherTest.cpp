// The contract of the Fetcher on libcurl with real servers, and what only this one promises.
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "FetchServers.h"
#include "FetcherContract.h"
#include "async/EventGate.h"
#include "desktop/QtEventLoop.h"
#include "desktop/Spawn.h"
#include "desktop/curl/CurlFetcher.h"

namespace pellora {
namespace {

class CurlStage final : public FetchStage {
 public:
  Fetcher& Port() override { return fetcher; }
  bool RunUntil(const std::function<bool()>& condition) override { return pellora::RunUntil(condition); }
  void RunFor(int milliseconds) override { pellora::RunFor(milliseconds); }

  std::string Url(const std::string& name, const std::string& content) override {
    Web().Put(name, content);
    return Web().Url(name);
  }
  std::string SecureUrl(Certificate certificate, const std::string& name, const std::string& content) override {
    Web().Put(name, content);
    return Web().SecureUrl(certificate, name);
  }
  std::string Authorities() override { return folder.Path("ca.pem"); }
  std::string Url(Reply reply) override { return odd.Url(reply); }
  std::int64_t EndlessBytes() override { return odd.EndlessBytes(); }
  std::string RefusingUrl() override { return "https://127.0.0.1:" + std::to_string(FreePort()) + "/file"; }
  std::string NamelessUrl() override { return "https://no-such-name.invalid/file"; }
  std::string UrlUnderName(const std::string& host, const std::string& name, const std::string& content) override {
    Web().Put(name, content);
    return "http://" + host + ":" + std::to_string(Web().PlainPort()) + "/" + name;
  }
  std::string NumericAddress() override { return "127.0.0.1"; }

  Nginx& Web() {
    if (!web) web = std::make_unique<Nginx>(folder);
    return *web;
  }

  Folder folder;
  OddServer odd;
  std::unique_ptr<Nginx> web;
  EventGate gate;
  QtEventLoop loop{gate};
  CurlFetcher fetcher{gate, loop};
};

std::unique_ptr<FetchStage> NewCurlStage() { return std::make_unique<CurlStage>(); }

INSTANTIATE_TEST_SUITE_P(Curl, FetcherContract, testing::Values(FetchStageMaker{"libcurl", &NewCurlStage}));

class CurlFetcherTest : public testing::Test {
 protected:
  FetchRequest RequestFor(const std::string& url) {
    FetchRequest request;
    request.url = url;
    request.certificates = stage.Authorities();
    return request;
  }
  void GetBy(const FetchRequest& request) {
    events = {};
    fetch = stage.fetcher.Begin(request, events);
    ASSERT_TRUE(RunUntil([this] { return events.HasEnded(); })) << events.log;
  }
  void Get(const std::string& url) { GetBy(RequestFor(url)); }

  CurlStage stage;
  FetchRecorder events;
  std::unique_ptr<Fetch> fetch;
};

TEST_F(CurlFetcherTest, ReadsNothingOfTheEnvironment) {
  Folder home;
  Put(home.Path(".netrc"), "machine 127.0.0.1 login someone password secret\n");
  for (const char* const name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    qputenv(name, QByteArray::fromStdString("http://127.0.0.1:" + std::to_string(FreePort())));
  }
  const QByteArray former = qgetenv("HOME");
  qputenv("HOME", QByteArray::fromStdString(home.Path()));
  Get(stage.Url(Reply::Echo));
  EXPECT_EQ(events.end, FetchEnd::Whole) << events.reason;
  EXPECT_EQ(events.content.find("Authorization"), std::string::npos);
  Get(stage.SecureUrl(Certificate::Right, "file", "content"));
  EXPECT_EQ(events.content, "content") << events.reason;
  qputenv("HOME", former);
  for (const char* const name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) qunsetenv(name);
}

TEST_F(CurlFetcherTest, UsesTheProxyThatIsGivenAlsoIfTheEnvironmentExemptsTheHost) {
  qputenv("no_proxy", "*");
  FetchRequest request = RequestFor("http://files.invalid/echo");
  request.proxy = "http://user:word@127.0.0.1:" + std::to_string(stage.odd.Port());
  GetBy(request);
  EXPECT_TRUE(events.content.starts_with("GET http://files.invalid/echo HTTP/1.1\r\n")) << events.content;
  qunsetenv("no_proxy");
}

TEST_F(CurlFetcherTest, AProxyThatRefusesIsNamed) {
  FetchRequest request = RequestFor("https://files.invalid/file");
  request.proxy = "http://127.0.0.1:" + std::to_string(FreePort());
  GetBy(request);
  EXPECT_EQ(events.log, "E");
  EXPECT_EQ(events.end, FetchEnd::Proxy) << events.reason;
  EXPECT_EQ(events.reason, "no connection to the proxy: the connection is refused");
  request.proxy = "http://127.0.0.1:" + std::to_string(stage.odd.Port());
  request.headers = {{"Cookie", "secret"}};
  GetBy(request);
  EXPECT_EQ(events.log, "E");
  EXPECT_EQ(events.end, FetchEnd::Proxy);
  EXPECT_EQ(events.reason, "the proxy refuses (403)");
  EXPECT_EQ(stage.odd.Requests().find("secret"), std::string::npos);
  request.url = "http://login.invalid/file";
  GetBy(request);
  EXPECT_EQ(events.log, "E");
  EXPECT_EQ(events.end, FetchEnd::ProxyLogin);
  EXPECT_EQ(events.reason, "the proxy refuses the login");
  request.url = "https://login.invalid/file";
  GetBy(request);
  EXPECT_EQ(events.log, "E");
  EXPECT_EQ(events.end, FetchEnd::ProxyLogin);
}

// What libcurl was built without would be refused, and never sent in another way.
TEST_F(CurlFetcherTest, AnswersNtlmAndNegotiateWithoutTheLoginInTheirFirstWord) {
  for (const FetchAuth auth : {FetchAuth::Ntlm, FetchAuth::Negotiate}) {
    FetchRequest request = RequestFor(stage.Url(Reply::Echo));
    request.auth = auth;
    request.user = "joe";
    request.password = "word";
    GetBy(request);
    EXPECT_EQ(events.log, "ADE") << events.reason;
    EXPECT_EQ(auth == FetchAuth::Ntlm, events.content.find("Authorization: NTLM ") != std::string::npos);
    EXPECT_EQ(events.content.find("Basic"), std::string::npos) << events.content;
    EXPECT_EQ(events.content.find("word"), std::string::npos) << events.content;
  }
}

TEST_F(CurlFetcherTest, SaysWhatIsWrongWithAProxyWithoutItsLogin) {
  const std::string here = "@127.0.0.1:" + std::to_string(FreePort());
  const std::pair<std::string, std::string> cases[] = {
      {"gopher://ann:s3cret" + here, "a proxy of this kind cannot be used"},
      {"http://ann:s3cret w" + here, "its address cannot be read"},
      {"socks5h://ann:s3cret@", "its address cannot be read"},
      {"http://ann:s3cret@h:99999", "its address cannot be read"},
      {"http://ann:s3cret" + here, "no connection to the proxy: the connection is refused"}};
  for (const auto& [proxy, reason] : cases) {
    FetchRequest request = RequestFor(stage.Url(Reply::Echo));
    request.proxy = proxy;
    GetBy(request);
    EXPECT_EQ(events.log, "E");
    EXPECT_EQ(events.end, FetchEnd::Proxy);
    EXPECT_EQ(events.reason, reason) << proxy;
  }
}

TEST_F(CurlFetcherTest, NeverGoesPastAProxyWhoseLoginHoldsAControlCharacter) {
  for (const char* const login : {"user:a%00b", "u%0Aser:word"}) {
    FetchRequest request = RequestFor(stage.Url(Reply::Echo));
    request.proxy = std::string("http://") + login + "@127.0.0.1:" + std::to_string(FreePort());
    GetBy(request);
    EXPECT_EQ(events.log, "E");
    EXPECT_EQ(events.end, FetchEnd::Proxy) << events.reason;
  }
}

TEST_F(CurlFetcherTest, AnswersAChallengeOnceIfAsked) {
  const std::string here = stage.odd.Url(Reply::Echo);
  FetchRequest request = RequestFor(here.substr(0, here.rfind('/')) + "/digest");
  request.auth = FetchAuth::Digest;
  request.user = "joe";
  request.password = "word";
  GetBy(request);
  EXPECT_EQ(events.log, "ADE");
  EXPECT_EQ(events.answer.status, 200);
  EXPECT_EQ(events.content, "in");
  request.user = "jim";
  GetBy(request);
  EXPECT_EQ(events.answers, 1);
  EXPECT_EQ(events.answer.status, 401);
  EXPECT_EQ(events.content, "out");
  EXPECT_EQ(stage.odd.Requests().find("word"), std::string::npos);
}

TEST_F(CurlFetcherTest, KeepsTheConnectionForTheNextRequest) {
  for (int i = 0; i < 5; ++i) Get(stage.Url(Reply::Echo));
  EXPECT_EQ(stage.odd.Connections(), 1);
}

TEST_F(CurlFetcherTest, FetchesByHttp2IfAsked) {
  stage.Web().Put("file", SomeContent(3000000));
  FetchRequest request = RequestFor(stage.Web().Http2Url("file"));
  request.http2 = true;
  GetBy(request);
  EXPECT_EQ(events.received, 3000000) << events.reason;
  EXPECT_NE(stage.Web().Log().find("\"GET /file HTTP/2.0\" 200"), std::string::npos) << stage.Web().Log();
  request.http2 = false;
  GetBy(request);
  EXPECT_EQ(events.received, 3000000) << events.reason;
  EXPECT_NE(stage.Web().Log().find("\"GET /file HTTP/1.1\" 200"), std::string::npos) << stage.Web().Log();
}

TEST_F(CurlFetcherTest, SaysThatAServerSpeaksHttp2Alone) {
  stage.Web().Put("file", SomeContent(3000000));
  FetchRequest request = RequestFor(stage.Web().Http2AloneUrl("file"));
  GetBy(request);
  EXPECT_EQ(events.log, "E");
  EXPECT_EQ(events.end, FetchEnd::OtherHttp);
  EXPECT_EQ(events.reason, "the server does not speak this version of HTTP");
  request.http2 = true;
  request.ranged = true;
  request.from = 1000000;
  GetBy(request);
  EXPECT_EQ(events.end, FetchEnd::Whole) << events.reason;
  EXPECT_EQ(events.answer.status, 206);
  EXPECT_EQ(events.received, 2000000);
}

TEST_F(CurlFetcherTest, RefusesTlsBelow12) {
  Get(stage.Web().OldTlsUrl("file"));
  EXPECT_EQ(events.log, "E");
  EXPECT_EQ(events.end, FetchEnd::NotTrusted);
  EXPECT_EQ(events.reason, "the server offers TLS below version 1.2 only");
}

TEST_F(CurlFetcherTest, NamesWhatIsWrongWithACertificate) {
  Get(stage.SecureUrl(Certificate::Expired, "file", "content"));
  EXPECT_EQ(events.reason, "the certificate has expired");
  Get(stage.SecureUrl(Certificate::OtherHost, "file", "content"));
  EXPECT_EQ(events.reason, "the certificate is for another host");
  Get(stage.SecureUrl(Certificate::UnknownAuthority, "file", "content"));
  EXPECT_EQ(events.reason, "the certificate is self-signed");
  Get("https://127.0.0.1:" + std::to_string(stage.Web().PlainPort()) + "/file");
  EXPECT_EQ(events.end, FetchEnd::NotTrusted);
  EXPECT_EQ(events.reason, "the server does not speak TLS");
}

// Only a length or the last chunk proves an end: the protocol's own sign is not asked for.
TEST_F(CurlFetcherTest, ATlsConnectionThatIsCutEndsAReplyWithoutALength) {
  constexpr std::size_t kSize = std::size_t{64} << 20;
  Authority(stage.folder).Issue("short", Certificate::Right);
  Put(stage.folder.Path("long"), std::string(kSize, 'x'));
  const int port = FreePort();
  auto server = std::make_unique<Server>(
      "sh",
      std::vector<std::string>{"-c", "cd " + stage.folder.Path() + " && exec openssl s_server -quiet -WWW -accept " +
                                         std::to_string(port) + " -cert short.pem -key short.key"},
      port);
  events.keepContent = false;
  events.onAnswer = [&] { fetch->SetReading(false); };
  fetch = stage.fetcher.Begin(RequestFor("https://localhost:" + std::to_string(port) + "/long"), events);
  ASSERT_TRUE(RunUntil([&] { return events.answers > 0; }));
  server.reset();
  fetch->SetReading(true);
  ASSERT_TRUE(RunUntil([&] { return events.HasEnded(); }));
  EXPECT_EQ(events.end, FetchEnd::Whole) << events.reason;
  EXPECT_EQ(events.Header("Content-Length"), "");
  EXPECT_LT(events.received, static_cast<std::int64_t>(kSize));
}

TEST_F(CurlFetcherTest, LeavesDescriptorsToTheRestOfTheProgram) {
  rlimit former{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &former), 0);
  std::vector<FetchRecorder> all(3);
  std::vector<std::unique_ptr<Fetch>> fetches;
  fetches.reserve(all.size());
  const rlimit tight{44, former.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  for (FetchRecorder& one : all) fetches.push_back(stage.fetcher.Begin(RequestFor(stage.Url(Reply::Silence)), one));
  EXPECT_TRUE(RunUntil([&] { return all.back().HasEnded(); }));
  setrlimit(RLIMIT_NOFILE, &former);
  EXPECT_EQ(all.back().end, FetchEnd::NoConnect);
  EXPECT_EQ(all.back().reason, "too many connections are open");
  EXPECT_EQ(all.front().log, "");
}

TEST_F(CurlFetcherTest, ReadsTheAuthoritiesAgainOnceTheirFileHasChanged) {
  FetchRequest request = RequestFor(stage.SecureUrl(Certificate::Right, "file", "content"));
  request.certificates = stage.folder.Path("bundle.pem");
  Put(request.certificates, Content(stage.folder.Path("server3.pem")));
  GetBy(request);
  EXPECT_EQ(events.end, FetchEnd::NotTrusted);
  Put(request.certificates, Content(stage.folder.Path("ca.pem")));
  GetBy(request);
  EXPECT_EQ(events.content, "content") << events.reason;
  Put(request.certificates, Content(stage.folder.Path("server3.pem")));
  GetBy(request);
  EXPECT_EQ(events.end, FetchEnd::NotTrusted);
  request.certificates = stage.folder.Path("none.pem");
  GetBy(request);
  EXPECT_EQ(events.end, FetchEnd::NotTrusted);
}

// Another request may find them changed before this one has connected.
TEST_F(CurlFetcherTest, AuthoritiesStayThoseThatARequestHasBegunWith) {
  FetchRequest request = RequestFor(stage.SecureUrl(Certificate::Right, "file", "content"));
  request.certificates = stage.folder.Path("bundle.pem");
  Put(request.certificates, Content(stage.folder.Path("ca.pem")));
  FetchRecorder first;
  const std::unique_ptr<Fetch> begun = stage.fetcher.Begin(request, first);
  ASSERT_EQ(unlink(request.certificates.c_str()), 0);
  GetBy(request);
  EXPECT_EQ(events.end, FetchEnd::NotTrusted);
  ASSERT_TRUE(RunUntil([&] { return first.HasEnded(); })) << first.log;
  EXPECT_EQ(first.content, "content") << first.reason;
}

TEST_F(CurlFetcherTest, TrustsNobodyIfTheAuthoritiesAreNoFile) {
  FetchRequest request = RequestFor(stage.SecureUrl(Certificate::Right, "file", "content"));
  const std::string folder = stage.folder.Path("folder");
  const std::string pipe = stage.folder.Path("pipe");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& path : {folder, pipe, std::string("/dev/zero")}) {
    request.certificates = path;
    GetBy(request);
    EXPECT_EQ(events.end, FetchEnd::NotTrusted) << path;
    EXPECT_EQ(events.reason, "the file of trusted authorities cannot be read") << path;
  }
}

class SystemsAuthorities : public CurlFetcherTest {
 protected:
  SystemsAuthorities() : url(stage.SecureUrl(Certificate::Right, "file", "content")) {
    Put(system.file, Content(stage.folder.Path("server3.pem")));  // no authority
    EXPECT_EQ(mkdir(system.folder.c_str(), 0700), 0);
  }
  void PutIntoFolder(const std::string& name) {
    Put(system.folder + "/" + name, Content(stage.folder.Path(name)));
    RunProgramToItsEnd("openssl", {"rehash", system.folder});
  }
  void GetByTheSystems(const std::string& extra = {}) {
    FetchRequest request;
    request.url = url;
    request.certificates = extra;
    if (!fetcher) fetcher = std::make_unique<CurlFetcher>(stage.gate, stage.loop, system);
    events = {};
    fetch = fetcher->Begin(request, events);
    ASSERT_TRUE(RunUntil([this] { return events.HasEnded(); })) << events.log;
    fetch.reset();
  }

  const std::string url;
  const AuthorityPaths system{stage.folder.Path("system.pem"), stage.folder.Path("authorities")};
  std::unique_ptr<CurlFetcher> fetcher;
};

TEST_F(SystemsAuthorities, AreLookedUpInAFolderThatHasAll) {
  PutIntoFolder("server3.pem");
  PutIntoFolder("ca.pem");
  GetByTheSystems();
  EXPECT_EQ(events.content, "content") << events.reason;
}

TEST_F(SystemsAuthorities, AreReadFromTheirFileIfTheFolderLacksSome) {
  Put(system.file, Content(stage.folder.Path("server3.pem")) + Content(stage.folder.Path("ca.pem")));
  PutIntoFolder("server3.pem");
  ASSERT_EQ(symlink("gone.pem", (system.folder + "/12345678.0").c_str()), 0);
  Put(system.folder + "/12345678.r0", "a revocation");
  GetByTheSystems();
  EXPECT_EQ(events.content, "content") << events.reason;
}

TEST_F(SystemsAuthorities, AreReadFromTheirFileIfTheFolderHasOthersInstead) {
  PutIntoFolder("server3.pem");
  Put(system.file, Content(stage.folder.Path("ca.pem")));
  GetByTheSystems();
  EXPECT_EQ(events.content, "content") << events.reason;
}

TEST_F(SystemsAuthorities, AreReadFromTheirFileIfTheFolderHasOneTwice) {
  Put(system.file, Content(stage.folder.Path("server3.pem")) + Content(stage.folder.Path("ca.pem")));
  PutIntoFolder("server3.pem");
  RunProgramToItsEnd("openssl", {"rehash", "-compat", system.folder});  // old hashes too
  GetByTheSystems();
  EXPECT_EQ(events.content, "content") << events.reason;
}

// libcurl reads it whatever its length.
TEST_F(SystemsAuthorities, AreReadFromTheirFileIfItIsTooLongToBeCompared) {
  Put(system.file, std::string(std::size_t{17} << 20, '\n') + Content(stage.folder.Path("ca.pem")));
  PutIntoFolder("server3.pem");
  GetByTheSystems();
  EXPECT_EQ(events.content, "content") << events.reason;
}

TEST_F(SystemsAuthorities, AreLookedUpInAFolderWithoutTheirFile) {
  ASSERT_EQ(unlink(system.file.c_str()), 0);
  PutIntoFolder("ca.pem");
  std::string many;
  for (int i = 0; i < 100; ++i) many += Content(stage.folder.Path("server3.pem"));
  const std::string extra = stage.folder.Path("extra.pem");
  Put(extra, many);
  for (const std::string& file : {std::string(), extra}) {
    GetByTheSystems(file);
    EXPECT_EQ(events.content, "content") << events.reason << file;
  }
}

TEST_F(SystemsAuthorities, AreLookedForAgainOnceTheFolderHasChanged) {
  PutIntoFolder("server3.pem");
  GetByTheSystems();
  EXPECT_EQ(events.end, FetchEnd::NotTrusted);
  PutIntoFolder("ca.pem");
  GetByTheSystems();
  EXPECT_EQ(events.content, "content") << events.reason;
  RunProgramToItsEnd("rm", {"-r", system.folder});
  GetByTheSystems();
  EXPECT_EQ(events.end, FetchEnd::NotTrusted);
}

TEST_F(SystemsAuthorities, AreTrustedBesidesThoseOfARequest) {
  PutIntoFolder("server3.pem");
  GetByTheSystems(stage.Authorities());
  EXPECT_EQ(events.content, "content") << events.reason;
  PutIntoFolder("ca.pem");
  GetByTheSystems(stage.folder.Path("server3.pem"));
  EXPECT_EQ(events.content, "content") << events.reason;
}

TEST_F(SystemsAuthorities, AreTrustedBesidesAFileWithManyOrNone) {
  Put(system.file, Content(stage.folder.Path("ca.pem")));
  PutIntoFolder("ca.pem");
  std::string many;
  for (int i = 0; i < 100; ++i) many += Content(stage.folder.Path("server3.pem"));
  const std::string extra = stage.folder.Path("extra.pem");
  for (const std::string& content : {many, std::string("none"), std::string()}) {
    Put(extra, content);
    GetByTheSystems(extra);
    EXPECT_EQ(events.content, "content") << events.reason << content.size();
  }
}

// A bundle as long as the system's takes 50 ms to read.
TEST_F(CurlFetcherTest, ReadsTheAuthoritiesOnceForManyConnections) {
  FetchRequest request = RequestFor(stage.SecureUrl(Certificate::Right, "file", "content"));
  const std::string authority = Content(request.certificates);
  request.certificates = stage.folder.Path("bundle.pem");
  std::string bundle;
  for (int i = 0; i < 1000; ++i) bundle += authority;
  Put(request.certificates, bundle);
  request.headers = {{"Connection", "close"}};
  auto before = ProcessorTime();
  GetBy(request);
  const auto first = ProcessorTime() - before;
  before = ProcessorTime();
  for (int i = 0; i < 5; ++i) GetBy(request);
  EXPECT_EQ(events.content, "content") << events.reason;
  EXPECT_LT((ProcessorTime() - before) / 5, first / 2) << first.count();
}

TEST_F(CurlFetcherTest, ManyTransfersGatherShorterBlocks) {
  std::vector<FetchRecorder> all(24);
  std::vector<std::unique_ptr<Fetch>> fetches;
  const auto begin = [&](FetchRecorder& one) {
    one.keepContent = false;
    fetches.push_back(stage.Port().Begin(RequestFor(stage.Url(Reply::Endless)), one));
  };
  begin(all.front());
  ASSERT_TRUE(stage.RunUntil([&] { return all.front().longest == std::size_t{256} << 10; }));
  for (std::size_t i = 1; i < all.size(); ++i) begin(all[i]);
  ASSERT_TRUE(stage.RunUntil([&] { return all.back().received > 0; }));
  stage.RunFor(100);
  for (FetchRecorder& one : all) one.longest = 0;
  stage.RunFor(500);
  for (const FetchRecorder& one : all) EXPECT_LE(one.longest * all.size(), std::size_t{2} << 20);
  EXPECT_GE(all.back().longest, std::size_t{64} << 10);
}

// Each has its buffers, and they share what was read of the authorities.
TEST_F(CurlFetcherTest, AConnectionByTlsTakesLittleMemory) {
  constexpr std::size_t kConnections = 24;
  FetchRequest request = RequestFor(stage.SecureUrl(Certificate::Right, "file", SomeContent(4000000)));
  GetBy(request);  // what is made once
  std::vector<FetchRecorder> all(kConnections);
  std::vector<std::unique_ptr<Fetch>> fetches;
  const std::size_t before = mallinfo2().uordblks;
  for (FetchRecorder& one : all) {
    fetches.push_back(stage.Port().Begin(request, one));
    fetches.back()->SetReading(false);
  }
  ASSERT_TRUE(stage.RunUntil(
      [&] { return std::all_of(all.begin(), all.end(), [](const FetchRecorder& one) { return one.answers == 1; }); }));
  stage.RunFor(100);
  EXPECT_LE((mallinfo2().uordblks - before) / kConnections, std::size_t{128} << 10);
}

TEST_F(CurlFetcherTest, NamesNoHostIfThereIsNone) {
  Get("http://");
  EXPECT_EQ(events.end, FetchEnd::Unsupported);
  EXPECT_EQ(events.reason, "an address of this kind cannot be downloaded");
}

TEST_F(CurlFetcherTest, ChecksTheNameAlsoAtAGivenAddress) {
  FetchRequest request =
      RequestFor("https://files.invalid:" + std::to_string(stage.Web().SecurePort(Certificate::Right)) + "/file");
  stage.Web().Put("file", "content");
  request.address = "127.0.0.1";
  GetBy(request);
  EXPECT_EQ(events.content, "content") << events.reason;
  request.url.replace(request.url.find("files"), 5, "wrong");
  GetBy(request);
  EXPECT_EQ(events.reason, "the certificate is for another host");
}

// Internet sockets of this process that a program started from here would inherit.
int InheritedConnections() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) continue;
    const bool internet = address.ss_family == AF_INET || address.ss_family == AF_INET6;
    if (internet && (fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0) ++count;
  }
  return count;
}

TEST_F(CurlFetcherTest, AProgramStartedMeanwhileInheritsNothing) {
  FetchRecorder kept;
  const auto running = stage.fetcher.Begin(RequestFor(stage.Url(Reply::Silence)), kept);
  Get(stage.SecureUrl(Certificate::Right, "file", "content"));
  ASSERT_TRUE(RunUntil([&] { return stage.odd.Requests().find("/silence") != std::string::npos; }));
  const auto resolving = stage.fetcher.Begin(RequestFor(stage.NamelessUrl()), kept);
  RunFor(1);
  EXPECT_EQ(InheritedConnections(), 0);
  const std::string list = stage.folder.Path("list");
  SpawnDetached("/bin/sh", {"-c", "ls -l /proc/self/fd >" + list + ".new; mv " + list + ".new " + list}, "");
  ASSERT_TRUE(RunUntil([&] { return std::filesystem::exists(list); }));
  EXPECT_EQ(Content(list).find("socket:"), std::string::npos) << Content(list);
}

TEST_F(CurlFetcherTest, RemovingAFetchThatResolvesDoesNotWait) {
  fetch = stage.fetcher.Begin(RequestFor(stage.NamelessUrl()), events);
  RunFor(5);
  const auto before = std::chrono::steady_clock::now();
  fetch.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));
}

TEST_F(CurlFetcherTest, MayBeDestroyedWithItsLastFetch) {
  auto fetcher = std::make_unique<CurlFetcher>(stage.gate, stage.loop);
  events.onData = [&] {
    fetch.reset();
    fetcher.reset();
  };
  fetch = fetcher->Begin(RequestFor(stage.Url("file", SomeContent(3000000))), events);
  ASSERT_TRUE(RunUntil([&] { return !fetcher; }));
  RunFor(50);
  EXPECT_EQ(events.log, "AD");
}

}  // namespace
}  // namespace pellora
