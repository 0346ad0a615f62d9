// What list and journal keep of the web engine's downloads.
#include <gtest/gtest.h>

#include <set>

#include "WebApp.h"
#include "core/ListCodec.h"
#include "core/Program.h"
#include "core/Settings.h"
#include "core/WebTexts.h"
#include "fetch/JournalCodec.h"
#include "mainwin/ScriptedAdd.h"
#include "ports/Dialogs.h"

namespace pellora {
namespace {

constexpr const char* kUrl = "https://o.example/a.bin";
constexpr const char* kListFile = "/prog/Pellora.dat";

class WebList : public testing::Test, public WebApp {
 protected:
  WebList() : origin(sim.network(), "o.example", 443) {}
  SimContent Serve(const std::string& path, std::uint64_t length, std::uint64_t seed = 7) {
    SimContent content = SimContent::Generated(length, seed);
    origin.File(path, content);
    origin.Traits(path).validators = {{.etag = "\"1\"", .modified = 1'700'000'000}};
    return content;
  }
  SimHttpServer origin;
};

TEST_F(WebList, SecondAddWithinTheSameMillisecondBeginsAnew) {
  const SimContent content = Serve("/a.bin", 40'000'000);
  Start();
  Add(kUrl);
  const double first = Record().DateAdded;
  ASSERT_TRUE(RunUntilReceived(5'000'000));
  ASSERT_FALSE(Record().Finished);
  Add(kUrl);
  sim.SetWallClock(first);
  Answer(kAnswerYes);
  EXPECT_GT(Record().DateAdded, first);
  EXPECT_LT(Record().DateAdded, first + 1e-9);
  EXPECT_EQ(Web().received, 0);
  ASSERT_TRUE(RunUntilFinished()) << sim.Replay();
  EXPECT_EQ(Web().received, 40'000'000);
  EXPECT_TRUE(sim.disk().Holds(Record().SavePath, content));
}

// As a power cut may leave it.
TEST_F(WebList, CutAnywhereHasEachDownloadOnceByTheJournal) {
  for (const char* const name : {"/a.bin", "/b.bin"}) Serve(name, 40'000'000);
  Start();
  for (const char* const name : {"a.bin", "b.bin"}) Add(std::string("https://o.example/") + name);
  ASSERT_TRUE(RunUntilReceived(1'000'000, 1));
  ASSERT_TRUE(RunUntilReceived(1'000'000, 2));
  sim.RunFor(6000);
  const std::string list = sim.disk().Get(kListFile);
  const std::string journal = sim.disk().Get("/prog/Pellora.fetch");
  for (std::size_t length = 0; length <= list.size(); ++length) {
    SimPlatform editor;
    editor.disk().Put("/prog/Pellora.fetch", SimContent(journal));
    editor.disk().Put(kListFile, SimContent(list.substr(0, length)));
    WebApp next({.disk = editor.disk().TakeState()});
    next.Start();
    std::multiset<std::string> urls;
    for (const DownloadInfo& info : next.app.List()) urls.insert(info.url);
    ASSERT_EQ(urls, (std::multiset<std::string>{kUrl, "https://o.example/b.bin"})) << length;
  }
}

// After a failure the name is chosen again, as the settings may name another folder by then.
class WebGivenName : public WebList, public testing::WithParamInterface<bool> {};

TEST_P(WebGivenName, IsKeptAfterAFailureAlthoughTheListIsLost) {
  const bool failsFirst = GetParam();
  const auto failOnce = [](WebApp& run) {
    run.sim.disk().FailWhere([](DiskCall call, const std::string&) { return call == DiskCall::Create; });
    run.sim.Do([&] { run.app.ResumeAll(); });
    run.sim.RunFor(10'000);
    ASSERT_EQ(run.StateWord(), "failed");
  };
  Serve("/a.bin", 300'000);
  sim.disk().MakeFolder("/home/u/other");
  Start();
  sim.Do(
      [&] { AddForScript(program(), {.url = kUrl, .folder = "/home/u/other", .name = "given.bin", .later = true}); });
  if (failsFirst) failOnce(*this);
  sim.RunFor(1000);
  SimPlatform editor({.disk = sim.disk().TakeState()});
  editor.disk().Lose(kListFile);

  WebApp next({.disk = editor.disk().TakeState()});
  SimHttpServer again(next.sim.network(), "o.example", 443);
  again.File("/a.bin", SimContent::Generated(300'000, 7));
  next.Start();
  if (!failsFirst) failOnce(next);
  next.sim.Do([&] { next.app.ResumeAll(); });
  ASSERT_TRUE(next.RunUntilFinished());
  EXPECT_EQ(next.Record().SavePath, "/home/u/other/given.bin");
}

INSTANTIATE_TEST_SUITE_P(Each, WebGivenName, testing::Bool());

// The setting that gave it to the web engine was changed before it began.
TEST_F(WebList, DownloadThatTheClassicEngineHasBegunStaysItsOwnOverAStart) {
  const auto serve = [](SimHttpServer& server) {
    server.File("/a.bin", SimContent::Generated(3'000'000, 3));
    server.Always({.wire = {.bytesPerSecond = 100'000}});
  };
  SimHttpServer server(sim.network(), "c.example", 80);
  serve(server);
  program().LangStrings.at(951) = "\"";  // as every language has it
  Start();
  program().settings.WebEngine = kWebEngineAll;
  sim.Do([&] { AddForScript(program(), {.url = "http://c.example/a.bin", .later = true, .quiet = true}); });
  program().settings.WebEngine = kWebEngineNewSchemes;
  sim.Do([&] { app.ResumeAll(); });
  ASSERT_TRUE(sim.RunUntil([&] { return Record().Received > 500'000; }));
  ASSERT_GE(Record().SegmentCount, 1);
  sim.Do([&] { WindowOf()->PauseDownload(); });
  sim.RunFor(6000);

  WebApp next({.disk = sim.disk().TakeState()});
  SimHttpServer again(next.sim.network(), "c.example", 80);
  serve(again);
  next.Start();
  EXPECT_EQ(next.program().Web(1), nullptr);
  EXPECT_GT(next.Record().Received, 500'000);
}

TEST_F(WebList, DownloadThatWasDeletedASecondBeforeAKillIsGoneWithItsPartFile) {
  for (const bool finished : {false, true}) {
    WebApp first;
    SimHttpServer server(first.sim.network(), "o.example", 443);
    server.File("/a.bin", SimContent::Generated(finished ? 300'000 : 40'000'000, 7));
    server.Always({.wire = {.bytesPerSecond = 1'000'000}});
    first.Start();
    first.Add(kUrl);
    ASSERT_TRUE(finished ? first.RunUntilFinished() : first.RunUntilReceived(1'000'000));
    first.sim.RunFor(6000);  // a save of the list
    first.sim.Do([&] { ASSERT_EQ(first.app.Remove(first.app.List().at(0).id), ""); });
    first.sim.RunFor(1000);
    first.sim.disk().CutNow();
    first.sim.RunFor(1000);

    WebApp next({.disk = first.sim.disk().TakeState()});
    next.Start();
    EXPECT_TRUE(next.app.List().empty()) << finished;
    EXPECT_FALSE(next.sim.disk().Has(next.Folder() + "/a.bin.part"));
    EXPECT_EQ(next.sim.disk().Has(next.Folder() + "/a.bin"), finished);
  }
}

TEST_F(WebList, KeepsNoPasswordOfTheWebEngine) {
  Serve("/a.bin", 40'000'000);
  Start();
  Add("https://u:geheim@o.example/a.bin");
  ASSERT_TRUE(RunUntilReceived(1'000'000));
  sim.RunFor(6000);
  const std::string list = sim.disk().Get(kListFile);
  EXPECT_NE(list.find("https://u@o.example/a.bin"), std::string::npos);
  EXPECT_EQ(list.find("geheim"), std::string::npos);
  EXPECT_EQ(sim.disk().Get("/prog/Pellora.fetch").find("geheim"), std::string::npos);
  EXPECT_EQ(Record().Password, "geheim");
  EXPECT_EQ(origin.Requests().back().Header("Authorization"), origin.Requests().front().Header("Authorization"));
  EXPECT_NE(origin.Requests().back().Header("Authorization"), "");
}

TEST_F(WebList, ResumeWithoutThePasswordStopsAndNamesTheLogin) {
  Serve("/a.bin", 40'000'000);
  Start();
  Add("https://u:geheim@o.example/a.bin");
  ASSERT_TRUE(RunUntilReceived(1'000'000));
  sim.disk().CutNow();
  sim.RunFor(1000);
  WebApp next({.disk = sim.disk().TakeState()});
  SimHttpServer again(next.sim.network(), "o.example", 443);
  again.File("/a.bin", SimContent::Generated(40'000'000, 7));
  again.Traits("/a.bin").login = "u:geheim";
  next.Start();
  ASSERT_TRUE(next.Record().Paused);
  EXPECT_EQ(next.Record().UserName, "u");
  next.sim.Do([&] { next.app.ResumeAll(); });
  next.sim.RunFor(10'000);
  EXPECT_EQ(next.StateWord(), "failed");
  EXPECT_EQ(next.Web().reason, TextOf(next.program(), WebText::LoginNeeded));
}

class WebJournal : public WebList {
 protected:
  // A download of which something is here, then a kill.
  void LeaveAPart(const std::string& url, std::uint16_t port) {
    SimHttpServer server(sim.network(), "w.example", port);
    server.File("/a.bin", SimContent::Generated(40'000'000, 7));
    server.Always({.wire = {.bytesPerSecond = 500'000}});
    Start();
    program().settings.WebEngine = kWebEngineAll;
    Add(url);
    ASSERT_TRUE(RunUntilReceived(1'000'000));
    sim.RunFor(10'000);
    ASSERT_GT(Record().Received, 0);
    sim.disk().CutNow();
    sim.RunFor(1000);
  }
};

TEST_F(WebJournal, ThatCannotBeReadIsSaidOnceAndItsDownloadsStayStopped) {
  LeaveAPart("http://w.example/a.bin", 80);
  WebApp next({.disk = sim.disk().TakeState()});
  SimHttpServer server(next.sim.network(), "w.example", 80);
  server.File("/a.bin", SimContent::Generated(40'000'000, 7));
  next.sim.disk().FailWhere(
      [](DiskCall call, const std::string& path) {
        return call == DiskCall::OpenForReading && path.ends_with("Pellora.fetch");
      },
      1, true);
  next.Start();
  EXPECT_EQ(next.sim.dialogs().OpenCount(), 1U);
  EXPECT_NE(next.sim.dialogs().Next().text.find("Pellora.fetch"), std::string::npos);
  next.Answer(kAnswerOk);
  const std::string& lost = TextOf(next.program(), WebText::ProgressLost);
  const std::int32_t received = next.Record().Received;
  EXPECT_GT(received, 0);
  EXPECT_EQ(next.StateWord(), "failed");
  EXPECT_EQ(next.Web().reason, lost);
  next.sim.Do([&] { next.app.ResumeAll(); });
  next.sim.RunFor(20'000);
  EXPECT_EQ(next.StateWord(), "failed");
  EXPECT_EQ(next.Web().reason, lost);
  EXPECT_EQ(next.Record().Received, received);
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(next.sim.dialogs().OpenCount(), 0U);
  // A new download is not begun either, and says why.
  next.Add("https://w.example/new.bin");
  next.sim.RunFor(1000);
  EXPECT_EQ(next.StateWord(2), "failed");
  EXPECT_NE(next.Web(2).reason.find("Pellora.fetch"), std::string::npos);
}

TEST_F(WebJournal, ThatCouldNotBeReadLosesToWhatTheClassicEngineHasBegunSince) {
  const SimContent content = SimContent::Generated(40'000'000, 7);
  const std::string url = "http://w.example/a.bin";
  SimHttpServer server(sim.network(), "w.example", 80);
  server.File("/a.bin", content);
  server.Always({.wire = {.bytesPerSecond = 500'000}});
  Start();
  program().settings.WebEngine = kWebEngineAll;
  Add(url);
  const std::string id = app.List().at(0).id;
  sim.Do([&] { ASSERT_EQ(app.Pause(id), ""); });
  sim.RunFor(6000);  // a save of the list, which has nothing received
  sim.Do([&] { ASSERT_EQ(app.Resume(id), ""); });
  ASSERT_TRUE(RunUntilReceived(100'000));
  const std::string part = Folder() + "/a.bin.part";
  ASSERT_TRUE(sim.disk().Has(part));
  sim.disk().CutNow();
  sim.RunFor(1000);

  WebApp next({.disk = sim.disk().TakeState()});
  SimHttpServer again(next.sim.network(), "w.example", 80);
  again.File("/a.bin", content);
  again.Always({.wire = {.bytesPerSecond = 500'000}});
  next.sim.disk().FailWhere(
      [](DiskCall call, const std::string& path) {
        return call == DiskCall::OpenForReading && path.ends_with("Pellora.fetch");
      },
      1, true);
  next.Start();
  next.Answer(kAnswerOk);
  next.program().LangStrings.at(951) = "\"";  // as every language has it
  next.sim.Do([&] { next.app.ResumeAll(); });
  ASSERT_TRUE(next.sim.RunUntil([&] { return next.Record().Received > 1'000'000; }, 60'000));
  ASSERT_GT(next.Record().SegmentCount, 0);
  next.sim.RunFor(6000);  // a save of the list
  next.sim.disk().CutNow();
  next.sim.RunFor(1000);

  WebApp last({.disk = next.sim.disk().TakeState()});
  SimHttpServer third(last.sim.network(), "w.example", 80);
  third.File("/a.bin", content);
  last.Start();
  last.program().LangStrings.at(951) = "\"";
  EXPECT_EQ(last.program().Web(1), nullptr);
  EXPECT_GT(last.Record().SegmentCount, 0);
  EXPECT_GT(last.Record().Received, 1'000'000);
  last.sim.Do([&] { last.app.ResumeAll(); });
  ASSERT_TRUE(last.RunUntilFinished());
  last.sim.RunFor(10'000);
  EXPECT_TRUE(last.sim.disk().Holds(last.Record().SavePath, content));
  EXPECT_FALSE(last.sim.disk().Has(part));
}

TEST_F(WebJournal, ThatLostTheLinesOfADownloadStopsItUntilItIsResumed) {
  LeaveAPart("https://w.example/a.bin", 443);
  WebApp next({.disk = sim.disk().TakeState()});
  const SimContent content = SimContent::Generated(40'000'000, 7);
  SimHttpServer server(next.sim.network(), "w.example", 443);
  server.File("/a.bin", content);
  next.sim.disk().Put("/prog/Pellora.fetch", "what is this\n");
  next.Start();
  EXPECT_EQ(next.StateWord(), "failed");
  EXPECT_EQ(next.Web().reason, TextOf(next.program(), WebText::ProgressLost));
  next.sim.Do([&] { next.app.ResumeAll(); });
  ASSERT_TRUE(next.RunUntilFinished());
  EXPECT_TRUE(next.sim.disk().Holds(next.Record().SavePath, content));
}

TEST_F(WebList, KeepsTheClassicEnginesPassword) {
  SimHttpServer classic(sim.network(), "c.example", 80);
  classic.File("/a.bin", SimContent::Generated(4'000'000, 3));
  Start();
  Add("http://c.example/a.bin");
  Record().Password = "geheim";
  sim.RunFor(6000);
  EXPECT_NE(sim.disk().Get(kListFile).find("geheim"), std::string::npos);
}

TEST_F(WebList, DownloadThatOnlyTheJournalHasIsListedInAFreePlaceOfAFullList) {
  std::string list;
  AppendListHeader(list, kMaxRecords);
  for (int i = 0; i <= kMaxRecords; ++i) AppendRecord(list, DownloadRecord{});
  sim.disk().Put(kListFile, list);
  JournalEntry entry;
  entry.key = JournalKeyOf(kUrl, 46000.5);
  entry.id = 1;
  sim.disk().Put("/prog/Pellora.fetch", JournalLine(entry));
  Start();
  EXPECT_EQ(program().DownloadCount, kMaxRecords);
  EXPECT_EQ(Record(1).URL, kUrl);
}

}  // namespace
}  // namespace pellora
