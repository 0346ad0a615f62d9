// FetcherContract: what every Fetcher must do, tried against servers of a stage.
//
// The stage owns the Fetcher, its servers and its time, real or virtual. A test file includes this header once and says
//   INSTANTIATE_TEST_SUITE_P(Name, FetcherContract, testing::Values(FetchStageMaker{"name", &NewStage}));
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FetchStage.h"

namespace pellora {

class FetcherContract : public testing::TestWithParam<FetchStageMaker> {
 protected:
  static constexpr std::int64_t kPool = std::int64_t{3} << 20;

  FetchRequest RequestFor(const std::string& url) const {
    FetchRequest request;
    request.url = url;
    request.certificates = stage->Authorities();
    return request;
  }
  void Begin(const FetchRequest& request) { fetch = stage->Port().Begin(request, events); }
  void Get(const std::string& url) { GetBy(RequestFor(url)); }
  void GetBy(const FetchRequest& request) {
    Begin(request);
    ASSERT_TRUE(stage->RunUntil([this] { return events.HasEnded(); })) << events.log;
  }
  // A refusal without an answer, with a reason.
  void ExpectRefusal(const std::string& url, FetchEnd kind) {
    Get(url);
    EXPECT_EQ(events.log, "E");
    EXPECT_EQ(events.end, kind) << events.reason;
    EXPECT_NE(events.reason, "");
  }

  std::unique_ptr<FetchStage> stage = GetParam().make();
  FetchRecorder events;
  std::unique_ptr<Fetch> fetch;
};

TEST_P(FetcherContract, DeliversAFileFromItsFirstByteToItsLast) {
  const std::string content = SomeContent(3000001);
  for (const std::string& url : {stage->Url("file", content), stage->SecureUrl(Certificate::Right, "file", content)}) {
    events = {};
    Get(url);
    EXPECT_EQ(events.log, "ADE") << url;
    EXPECT_EQ(events.end, FetchEnd::Whole) << events.reason;
    EXPECT_EQ(events.reason, "");
    EXPECT_EQ(events.answer.status, 200);
    EXPECT_EQ(events.Header("Content-Length"), "3000001");
    EXPECT_EQ(events.answer.peerAddress, stage->NumericAddress());
    EXPECT_TRUE(events.content == content);
  }
}

TEST_P(FetcherContract, DeliversAnEmptyFileWithoutABlock) {
  Get(stage->Url("empty", ""));
  EXPECT_EQ(events.log, "AE");
  EXPECT_EQ(events.end, FetchEnd::Whole);
}

TEST_P(FetcherContract, AsksForTheRange) {
  const std::string content = SomeContent(100000);
  FetchRequest request = RequestFor(stage->Url("file", content));
  request.ranged = true;
  struct Case {
    std::int64_t from, to;
    std::string range;
  };
  for (const Case& c : {Case{0, -1, "bytes 0-99999/100000"}, Case{500, 1499, "bytes 500-1499/100000"},
                        Case{99999, -1, "bytes 99999-99999/100000"}}) {
    events = {};
    request.from = c.from;
    request.to = c.to;
    GetBy(request);
    EXPECT_EQ(events.answer.status, 206);
    EXPECT_EQ(events.Header("Content-Range"), c.range);
    const std::int64_t last = c.to < 0 ? 99999 : c.to;
    EXPECT_EQ(events.content,
              content.substr(static_cast<std::size_t>(c.from), static_cast<std::size_t>(last - c.from + 1)));
  }
}

TEST_P(FetcherContract, RangesCountBeyondFourGibibytes) {
  FetchRequest request = RequestFor(stage->Url(Reply::Echo));
  request.ranged = true;
  request.from = 5000000000;
  request.to = 6000000000;
  GetBy(request);
  EXPECT_NE(events.content.find("\r\nRange: bytes=5000000000-6000000000\r\n"), std::string::npos) << events.content;
}

TEST_P(FetcherContract, SendsTheHeadersInTheirOrderAfterItsOwn) {
  FetchRequest request = RequestFor(stage->Url(Reply::Echo));
  request.ranged = true;
  request.headers = {{"User-Agent", "Agent/1"}, {"Cookie", "a=b; c=d"}, {"X-Empty", ""}};
  GetBy(request);
  EXPECT_TRUE(events.content.starts_with("GET ")) << events.content;
  std::string::size_type last = 0;
  for (const char* const line : {"\r\nHost: ", "\r\nRange: bytes=0-\r\n", "\r\nAccept-Encoding: identity\r\n",
                                 "\r\nUser-Agent: Agent/1\r\n", "\r\nCookie: a=b; c=d\r\n", "\r\nX-Empty:"}) {
    const std::string::size_type at = events.content.find(line);
    EXPECT_NE(at, std::string::npos) << line << events.content;
    EXPECT_GE(at, last) << line << events.content;
    last = at;
  }
  EXPECT_EQ(events.content.find("Authorization"), std::string::npos);
}

TEST_P(FetcherContract, SendsTheLoginAtOnce) {
  FetchRequest request = RequestFor(stage->Url(Reply::Echo));
  request.user = "Aladdin";
  request.password = "open sesame";
  GetBy(request);
  EXPECT_NE(events.content.find("\r\nAuthorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"), std::string::npos);
}

TEST_P(FetcherContract, FollowsNoRedirectAndJudgesNoStatus) {
  Get(stage->Url(Reply::Moved));
  EXPECT_EQ(events.answer.status, 302);
  EXPECT_EQ(events.Header("Location"), "/elsewhere");
  EXPECT_EQ(events.end, FetchEnd::Whole);
  events = {};
  Get(stage->Url(Reply::Missing));
  EXPECT_EQ(events.log, "ADE");
  EXPECT_EQ(events.answer.status, 404);
  EXPECT_EQ(events.content, "gone");
  EXPECT_EQ(events.end, FetchEnd::Whole);
}

TEST_P(FetcherContract, AnswersWithTheHeadersOfTheFinalHeadOnly) {
  Get(stage->Url(Reply::EarlyHints));
  EXPECT_EQ(events.answers, 1);
  EXPECT_EQ(events.answer.status, 200);
  EXPECT_EQ(events.Header("Link"), "");
  EXPECT_EQ(events.Header("Kind"), "final");
  EXPECT_EQ(events.content, "body");
}

TEST_P(FetcherContract, JoinsChunksAndReportsNoTrailer) {
  Get(stage->Url(Reply::Chunked));
  EXPECT_EQ(events.content, "firstsecond");
  EXPECT_EQ(events.Header("Transfer-Encoding"), "chunked");
  EXPECT_EQ(events.Header("Late"), "");
  EXPECT_EQ(events.end, FetchEnd::Whole);
}

TEST_P(FetcherContract, ALostConnectionDeliversWhatHadArrived) {
  struct Case {
    Reply reply;
    std::string log, content;
  };
  for (const Case& c : {Case{Reply::EndsEarly, "ADE", std::string(400, 'x')}, Case{Reply::ChunkedCut, "ADE", "first"},
                        Case{Reply::Nothing, "E", ""}}) {
    events = {};
    Get(stage->Url(c.reply));
    EXPECT_EQ(events.log, c.log);
    EXPECT_EQ(events.content, c.content);
    EXPECT_EQ(events.end, FetchEnd::Lost) << events.reason;
    EXPECT_NE(events.reason, "");
  }
}

TEST_P(FetcherContract, AReplyWithoutALengthEndsWithTheConnection) {
  Get(stage->Url(Reply::UntilClose));
  EXPECT_EQ(events.log, "ADE");
  EXPECT_EQ(events.content, std::string(400, 'x'));
  EXPECT_EQ(events.end, FetchEnd::Whole);
}

TEST_P(FetcherContract, DecodesNothing) {
  Get(stage->Url(Reply::Compressed));
  EXPECT_EQ(events.Header("Content-Encoding"), "gzip");
  EXPECT_EQ(events.content.size(), kCompressedSize);
  EXPECT_TRUE(events.content.starts_with("\x1f\x8b"));
  EXPECT_EQ(events.end, FetchEnd::Whole);
}

TEST_P(FetcherContract, RefusesTransferCodingsButReportsTheirHeader) {
  Get(stage->Url(Reply::TransferCoded));
  EXPECT_EQ(events.log, "AE");
  EXPECT_EQ(events.Header("Transfer-Encoding"), "gzip, chunked");
  EXPECT_EQ(events.end, FetchEnd::Unsupported);
}

TEST_P(FetcherContract, SaysWhyThereIsNoConnection) {
  ExpectRefusal(stage->RefusingUrl(), FetchEnd::NoConnect);
  events = {};
  ExpectRefusal(stage->NamelessUrl(), FetchEnd::NoHost);
}

TEST_P(FetcherContract, RefusesACertificateThatHasExpired) {
  ExpectRefusal(stage->SecureUrl(Certificate::Expired, "file", "content"), FetchEnd::NotTrusted);
}

TEST_P(FetcherContract, RefusesACertificateForAnotherHost) {
  ExpectRefusal(stage->SecureUrl(Certificate::OtherHost, "file", "content"), FetchEnd::NotTrusted);
}

TEST_P(FetcherContract, RefusesACertificateOfAnUnknownAuthority) {
  ExpectRefusal(stage->SecureUrl(Certificate::UnknownAuthority, "file", "content"), FetchEnd::NotTrusted);
}

TEST_P(FetcherContract, GoesToTheAddressGivenForAName) {
  FetchRequest request = RequestFor(stage->UrlUnderName("files.invalid", "file", "content"));
  request.address = stage->NumericAddress();
  GetBy(request);
  EXPECT_EQ(events.content, "content");
}

TEST_P(FetcherContract, SupportsTheSchemesThatItFetches) {
  EXPECT_TRUE(stage->Port().Supports("http"));
  EXPECT_TRUE(stage->Port().Supports("https"));
  EXPECT_FALSE(stage->Port().Supports("gopher"));
  EXPECT_FALSE(stage->Port().Supports(""));
  Get("gopher://localhost/file");
  EXPECT_EQ(events.log, "E");
  EXPECT_EQ(events.end, FetchEnd::Unsupported);
}

TEST_P(FetcherContract, DeliversNothingInsideTheCall) {
  for (const std::string& url : {stage->Url("file", "content"), stage->RefusingUrl(), std::string("gopher://x/"),
                                 std::string("http://"), stage->NamelessUrl()}) {
    events = {};
    Begin(RequestFor(url));
    EXPECT_EQ(events.log, "") << url;
    EXPECT_TRUE(stage->RunUntil([this] { return events.HasEnded(); })) << url;
  }
}

TEST_P(FetcherContract, DeliversNothingAfterItsDestruction) {
  const std::string content = SomeContent(3000000);
  for (const std::string& url : {stage->Url("file", content), stage->SecureUrl(Certificate::Right, "file", content),
                                 stage->Url(Reply::Silence), stage->RefusingUrl(), stage->NamelessUrl()}) {
    Begin(RequestFor(url));
    fetch.reset();
    stage->RunFor(20);
    Begin(RequestFor(url));
    stage->RunFor(2);
    events.log.clear();
    fetch.reset();
    stage->RunFor(100);
    EXPECT_EQ(events.log, "") << url;
  }
}

TEST_P(FetcherContract, MayBeDestroyedInEachOfItsEvents) {
  const std::string content = SomeContent(3000000);
  for (const std::string& url : {stage->Url("file", content), stage->SecureUrl(Certificate::Right, "file", content)}) {
    for (const std::string log : {"A", "AD", "ADE"}) {
      events = {};
      const auto destroy = [this] { fetch.reset(); };
      (log == "A" ? events.onAnswer : log == "AD" ? events.onData : events.onEnd) = destroy;
      Begin(RequestFor(url));
      ASSERT_TRUE(stage->RunUntil([this] { return !fetch; })) << log;
      stage->RunFor(50);
      EXPECT_EQ(events.log, log) << url;
    }
  }
}

TEST_P(FetcherContract, MayBeginAnotherInEachOfItsEvents) {
  const std::string url = stage->Url("file", SomeContent(100000));
  FetchRecorder inner;
  std::unique_ptr<Fetch> second;
  for (std::function<void()> FetchRecorder::*hook :
       {&FetchRecorder::onAnswer, &FetchRecorder::onData, &FetchRecorder::onEnd}) {
    events = {};
    inner = {};
    second.reset();
    events.*hook = [&] {
      if (!second) second = stage->Port().Begin(RequestFor(url), inner);
    };
    Begin(RequestFor(url));
    ASSERT_TRUE(stage->RunUntil([&] { return events.HasEnded() && inner.HasEnded(); }));
    EXPECT_EQ(inner.received, 100000);
    EXPECT_EQ(events.received, 100000);
  }
}

TEST_P(FetcherContract, HoldsTheServerBackWhileItDoesNotRead) {
  events.keepContent = false;
  events.onAnswer = [this] { fetch->SetReading(false); };
  Begin(RequestFor(stage->Url(Reply::Endless)));
  ASSERT_TRUE(stage->RunUntil([this] { return events.answers > 0; }));
  stage->RunFor(500);
  const std::int64_t held = stage->EndlessBytes();
  const std::int64_t received = events.received;
  EXPECT_LE(received, std::int64_t{2} << 20);
  stage->RunFor(500);
  EXPECT_EQ(stage->EndlessBytes(), held);
  EXPECT_EQ(events.received, received);
  fetch->SetReading(true);
  ASSERT_TRUE(stage->RunUntil([&] { return events.received > held + (std::int64_t{1} << 20); }));
  fetch->SetReading(false);
  fetch->SetReading(true);
  const std::int64_t again = events.received;
  ASSERT_TRUE(stage->RunUntil([&] { return events.received > again + (std::int64_t{8} << 20); }));
}

TEST_P(FetcherContract, MayBePausedBeforeTheAnswer) {
  Begin(RequestFor(stage->Url("file", SomeContent(3000000))));
  fetch->SetReading(false);
  stage->RunFor(300);
  EXPECT_LT(events.received, 3000000);
  fetch->SetReading(true);
  ASSERT_TRUE(stage->RunUntil([this] { return events.HasEnded(); }));
  EXPECT_EQ(events.received, 3000000);
}

TEST_P(FetcherContract, KeptBlocksStayWithinThePoolAndTheirReleaseReadsOn) {
  constexpr int kFetches = 6;
  std::vector<FetchRecorder> all(kFetches);
  std::vector<std::unique_ptr<Fetch>> fetches;
  fetches.reserve(kFetches);
  for (FetchRecorder& one : all) {
    one.keepContent = false;
    one.keepBlocks = true;
    fetches.push_back(stage->Port().Begin(RequestFor(stage->Url(Reply::Endless)), one));
  }
  const auto held = [&] {
    std::int64_t sum = 0;
    for (const FetchRecorder& one : all) sum += one.received;
    return sum;
  };
  stage->RunUntil([&] { return held() >= kPool * 3 / 4; });
  stage->RunFor(500);
  const std::int64_t before = held();
  EXPECT_GE(before, kPool * 3 / 4);
  EXPECT_LE(before, kPool);
  stage->RunFor(200);
  EXPECT_EQ(held(), before);
  for (FetchRecorder& one : all) {
    one.keepBlocks = false;
    one.blocks.clear();
  }
  EXPECT_TRUE(stage->RunUntil([&] {
    return std::all_of(all.begin(), all.end(), [&](const FetchRecorder& one) { return one.received > kPool; });
  }));
}

TEST_P(FetcherContract, AFetchThatWaitsForThePoolHoldsNoOtherUp) {
  FetchRecorder greedy;
  greedy.keepContent = false;
  greedy.keepBlocks = true;
  const auto hog = stage->Port().Begin(RequestFor(stage->Url(Reply::Endless)), greedy);
  ASSERT_TRUE(stage->RunUntil([&] { return greedy.received >= kPool * 3 / 4; }));
  stage->RunFor(200);
  auto first = stage->Port().Begin(RequestFor(stage->Url("file", "content")), events);
  FetchRecorder later;
  const auto second = stage->Port().Begin(RequestFor(stage->Url("file", "content")), later);
  stage->RunFor(200);
  first.reset();
  hog->SetReading(false);
  greedy.blocks.clear();
  EXPECT_TRUE(stage->RunUntil([&] { return later.HasEnded(); }));
  EXPECT_EQ(later.content, "content");
}

TEST_P(FetcherContract, WhatBeginsPausesAndEndsInAnyOrderLeavesThePoolWhole) {
  struct Lane {
    FetchRecorder events;
    std::unique_ptr<Fetch> fetch;
  };
  const std::vector<std::string> urls{stage->Url(Reply::Endless), stage->Url("file", SomeContent(700000)),
                                      stage->Url(Reply::EndsEarly), stage->Url(Reply::Silence),
                                      stage->SecureUrl(Certificate::Right, "file", SomeContent(700000))};
  std::vector<Lane> lanes(12);
  std::mt19937 random(4711);
  for (int step = 0; step < 400; ++step) {
    Lane& lane = lanes[random() % lanes.size()];
    const auto act = random() % 8;
    if (!lane.fetch) {
      lane.events = {};
      lane.events.keepContent = false;
      lane.events.keepBlocks = random() % 2 == 0;
      lane.fetch = stage->Port().Begin(RequestFor(urls[random() % urls.size()]), lane.events);
    } else if (act < 4) {
      lane.fetch->SetReading(act < 2);
    } else if (act < 6) {
      lane.events.blocks.clear();
    } else {
      lane.fetch.reset();
    }
    stage->RunFor(static_cast<int>(random() % 4));
  }
  lanes.clear();
  stage->RunFor(100);
  events.keepContent = false;
  events.keepBlocks = true;
  Begin(RequestFor(urls.front()));
  EXPECT_TRUE(stage->RunUntil([this] { return events.received >= kPool * 3 / 4; }));
  fetch.reset();
  events.blocks.clear();
}

TEST_P(FetcherContract, TakesNoByteThatTheThrottleRefuses) {
  const std::string content = SomeContent(300001);
  for (const std::string& url : {stage->Url("file", content), stage->SecureUrl(Certificate::Right, "file", content)}) {
    events = {};
    FetchRequest request = RequestFor(url);
    const auto throttle = std::make_shared<StubThrottle>();
    request.throttle = throttle;
    Begin(request);
    ASSERT_TRUE(stage->RunUntil([&] { return events.answers == 1 && throttle->asked > 2; })) << url;
    EXPECT_EQ(events.received, 0);
    throttle->allowed = 100000;
    ASSERT_TRUE(stage->RunUntil([&] { return events.received > 80000; })) << url;
    stage->RunFor(300);
    EXPECT_LE(events.received, 100000);
    EXPECT_EQ(events.log, "AD");
    throttle->allowed = std::int64_t{1} << 40;
    ASSERT_TRUE(stage->RunUntil([this] { return events.HasEnded(); })) << url;
    EXPECT_EQ(events.end, FetchEnd::Whole) << events.reason;
    EXPECT_TRUE(events.content == content);
    EXPECT_EQ(throttle->taken, 300001);
  }
}

TEST_P(FetcherContract, AsksTheThrottleForPortionsOfItsSize) {
  const std::string content = SomeContent(300001);
  FetchRequest request = RequestFor(stage->Url("file", content));
  const auto throttle = std::make_shared<StubThrottle>();
  throttle->portion = 1 << 10;
  request.throttle = throttle;
  Begin(request);
  throttle->allowed = 100000;
  ASSERT_TRUE(stage->RunUntil([&] { return throttle->allowed < (1 << 10); }));
  EXPECT_GT(throttle->asked, 90);
  throttle->allowed = std::int64_t{1} << 40;
  ASSERT_TRUE(stage->RunUntil([this] { return events.HasEnded(); }));
  EXPECT_TRUE(events.content == content);
}

TEST_P(FetcherContract, WhatTheThrottleHoldsUpHoldsNoOtherUp) {
  FetchRequest request = RequestFor(stage->Url("file", SomeContent(300000)));
  const auto throttle = std::make_shared<StubThrottle>();
  request.throttle = throttle;
  FetchRecorder held;
  auto slow = stage->Port().Begin(request, held);
  ASSERT_TRUE(stage->RunUntil([&] { return throttle->asked > 1; }));
  Get(stage->Url("other", "content"));
  EXPECT_EQ(events.content, "content");
  EXPECT_FALSE(stage->Port().Starved());
  slow->SetReading(false);
  throttle->allowed = std::int64_t{1} << 40;
  stage->RunFor(200);
  EXPECT_EQ(held.received, 0);
  slow->SetReading(true);
  EXPECT_TRUE(stage->RunUntil([&] { return held.HasEnded(); }));
  EXPECT_EQ(held.received, 300000);
}

TEST_P(FetcherContract, AFetchThatTheThrottleHoldsUpCanBeDropped) {
  FetchRequest request = RequestFor(stage->Url("file", SomeContent(300000)));
  const auto throttle = std::make_shared<StubThrottle>();
  request.throttle = throttle;
  Begin(request);
  request.throttle = nullptr;
  ASSERT_TRUE(stage->RunUntil([&] { return throttle->asked > 1; }));
  fetch.reset();
  stage->RunFor(100);
  EXPECT_EQ(events.received, 0);
  EXPECT_EQ(throttle.use_count(), 1);
}

TEST_P(FetcherContract, ManyFetchesRunBesideEachOther) {
  constexpr int kFetches = 40;
  const std::string content = SomeContent(200000);
  const std::string url = stage->SecureUrl(Certificate::Right, "file", content);
  std::vector<FetchRecorder> all(kFetches);
  std::vector<std::unique_ptr<Fetch>> fetches;
  fetches.reserve(kFetches);
  for (FetchRecorder& one : all) fetches.push_back(stage->Port().Begin(RequestFor(url), one));
  ASSERT_TRUE(stage->RunUntil(
      [&] { return std::all_of(all.begin(), all.end(), [](const FetchRecorder& one) { return one.HasEnded(); }); }));
  for (const FetchRecorder& one : all) EXPECT_TRUE(one.end == FetchEnd::Whole && one.content == content) << one.reason;
}

}  // namespace pellora
