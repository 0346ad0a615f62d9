// Another address for a download that has begun.
#include <map>
#include <string>
#include <vector>

#include "WebApp.h"
#include "WebRig.h"
#include "core/EngineChoice.h"
#include "core/ListFile.h"
#include "core/WebTexts.h"
#include "fetch/WebRecords.h"

namespace pellora {
namespace {

constexpr const char* kOld = "https://old.example/a.bin?until=noon";
constexpr const char* kNew = "https://new.example/b.bin?until=night";
constexpr const char* kOutput = "/home/u/dl/a.bin";
constexpr const char* kPart = "/home/u/dl/a.bin.part";
constexpr const char* kJournal = "/prog/Pellora.fetch";
constexpr std::uint64_t kLength = 6'000'000;

SimContent Right() { return SimContent::Generated(kLength, 1); }

// A run of the program with both servers.
struct Session {
  explicit Session(SimDiskState disk = {})
      : rig(With(std::move(disk))),
        before(rig.sim.network(), "old.example", 443),
        after(rig.sim.network(), "new.example", 443) {
    Serve(before, "/a.bin?until=noon", Right());
    Serve(after, "/b.bin?until=night", Right());
  }
  static SimOptions With(SimDiskState disk) {
    SimOptions options;
    options.disk = std::move(disk);
    return options;
  }
  static void Serve(SimHttpServer& server, const std::string& path, const SimContent& content,
                    const std::string& etag = "\"1\"") {
    server.File(path, content);
    server.Traits(path).validators = {{.etag = etag}};
    server.Always({.wire = {.bytesPerSecond = 500'000}});
  }
  // A part is here, the download is paused, and the list is saved.
  std::int64_t Begin() {
    rig.Start(kOld);
    EXPECT_TRUE(rig.RunUntilReceived(2'000'000));
    rig.Pause();
    rig.sim.RunFor(5000);
    rig.sim.Do([&] { SaveList(rig.program); });
    return rig.Web().received;
  }
  void Expire() {
    before.Remove("/a.bin?until=noon");
    before.Page("/a.bin?until=noon", 403, "text/html", "This link has expired.");
  }
  void Change(const std::string& url = kNew) {
    rig.sim.Do([&] { RememberAddress(rig.program, *rig.services, 1, ReadOtherAddress(rig.program, url)); });
    rig.Resume();
  }
  std::string Text(WebText text, std::initializer_list<std::string_view> values = {}) {
    return FillText(TextOf(rig.program, text), values);
  }
  void ExpectKept(const std::string& reason) {
    EXPECT_EQ(rig.Record().URL, kOld);
    EXPECT_EQ(rig.Record().Host, "old.example");
    EXPECT_EQ(rig.Web().reason, Text(WebText::AddressKept, {reason}));
    EXPECT_TRUE(rig.sim.disk().Has(kPart));
    EXPECT_GE(rig.Web().received, 2'000'000);
  }
  std::vector<std::int16_t> Listed() {
    std::vector<std::int16_t> listed;
    for (std::int16_t i = 1; i <= rig.program.DownloadCount; ++i) {
      if (rig.Record(i).InUse) listed.push_back(i);
    }
    return listed;
  }
  void ExpectTaken() {
    EXPECT_EQ(rig.Record().URL, kNew);
    EXPECT_EQ(rig.Record().Host, "new.example");
    ASSERT_EQ(rig.services->journal.Entries().size(), 1U);
    EXPECT_EQ(rig.services->journal.Entries().front().key, JournalKeyOf(kNew, rig.Record().DateAdded));
  }

  WebRig rig;
  SimHttpServer before, after;
};

TEST(WebChangeAddress, ContinuesFromTheNewOneWhereSizeAndValidatorAgree) {
  Session run;
  const std::int64_t held = run.Begin();
  run.Expire();
  const std::size_t asked = run.before.Requests().size();
  run.Change();
  ASSERT_TRUE(run.rig.RunUntilFinished()) << run.rig.Web().reason;
  EXPECT_TRUE(run.rig.sim.disk().Holds(kOutput, Right()));
  run.ExpectTaken();
  EXPECT_EQ(run.before.Requests().size(), asked);
  EXPECT_EQ(run.after.Requests().front().Header("Range").value_or("").substr(0, 6), "bytes=");
  EXPECT_FALSE(run.after.Requests().front().Header("If-Range"));
  EXPECT_GE(held, 2'000'000);
  EXPECT_LT(run.rig.sim.disk().Get(kJournal).find("new.example"), std::string::npos);
}

TEST(WebChangeAddress, ComparesASampleWhereTheValidatorDiffers) {
  Session run;
  Session::Serve(run.after, "/b.bin?until=night", Right(), "\"another\"");
  run.Begin();
  run.Expire();
  run.Change();
  ASSERT_TRUE(run.rig.RunUntilFinished()) << run.rig.Web().reason;
  EXPECT_TRUE(run.rig.sim.disk().Holds(kOutput, Right()));
  run.ExpectTaken();
}

TEST(WebChangeAddress, ComparesAllOfItWhereTheServerSendsNoParts) {
  Session run;
  run.after.Always({.wire = {.bytesPerSecond = 500'000}, .ignoreRange = true});
  run.Begin();
  run.Expire();
  run.Change();
  run.rig.sim.RunFor(1000);
  EXPECT_EQ(run.rig.Record().URL, kOld);  // not before all of it has been compared
  ASSERT_TRUE(run.rig.RunUntilFinished()) << run.rig.Web().reason;
  EXPECT_TRUE(run.rig.sim.disk().Holds(kOutput, Right()));
  run.ExpectTaken();
}

TEST(WebChangeAddress, ComparesAllOfItWhereNoLengthIsStated) {
  Session run;
  run.after.Always({.wire = {.bytesPerSecond = 500'000}, .ignoreRange = true, .chunked = true});
  run.Begin();
  run.Change();
  ASSERT_TRUE(run.rig.RunUntilFinished()) << run.rig.Web().reason;
  EXPECT_TRUE(run.rig.sim.disk().Holds(kOutput, Right()));
  run.ExpectTaken();
}

TEST(WebChangeAddress, KeepsTheFormerOneWhereTheSizeDiffers) {
  Session run;
  Session::Serve(run.after, "/b.bin?until=night", SimContent::Generated(kLength - 5, 1));
  run.Begin();
  run.Change();
  ASSERT_TRUE(run.rig.RunUntilStopped());
  run.ExpectKept(run.Text(WebText::OtherSizeThere, {std::to_string(kLength - 5), std::to_string(kLength)}));
  EXPECT_FALSE(run.rig.Asks());
  run.rig.Resume();
  ASSERT_TRUE(run.rig.RunUntilFinished());
  EXPECT_TRUE(run.rig.sim.disk().Holds(kOutput, Right()));
  EXPECT_EQ(run.rig.Record().URL, kOld);
}

TEST(WebChangeAddress, KeepsTheFormerOneWhereTheBytesDiffer) {
  for (const bool ranges : {true, false}) {
    Session run;
    Session::Serve(run.after, "/b.bin?until=night", SimContent::Generated(kLength, 2), "\"2\"");
    run.after.Always({.wire = {.bytesPerSecond = 500'000}, .ignoreRange = !ranges});
    run.Begin();
    run.Change();
    ASSERT_TRUE(run.rig.RunUntilStopped());
    run.ExpectKept(run.Text(WebText::OtherBytesThere));
    run.rig.Resume();
    ASSERT_TRUE(run.rig.RunUntilFinished());
    EXPECT_TRUE(run.rig.sim.disk().Holds(kOutput, Right()));
  }
}

TEST(WebChangeAddress, KeepsTheFormerOneWhereTheServerRefuses) {
  Session run;
  run.after.Remove("/b.bin?until=night");
  run.after.Page("/b.bin?until=night", 404, "text/html", "None.");
  run.Begin();
  run.Change();
  ASSERT_TRUE(run.rig.RunUntilStopped());
  run.ExpectKept(run.Text(WebText::NotFound));
  ASSERT_EQ(run.rig.services->journal.Entries().size(), 1U);
}

TEST(WebChangeAddress, IsTriedAgainAfterAPause) {
  Session run;
  run.after.Always({.wire = {.latency = 5000, .bytesPerSecond = 500'000}});
  run.Begin();
  run.Expire();
  run.Change();
  run.rig.sim.RunFor(1000);
  run.rig.Pause();
  EXPECT_EQ(run.rig.Record().URL, kOld);
  run.rig.sim.RunFor(1000);
  run.rig.Resume();
  ASSERT_TRUE(run.rig.RunUntilFinished()) << run.rig.Web().reason;
  run.ExpectTaken();
}

TEST(WebChangeAddress, EndsTheQuestionAboutAFileThatHasChanged) {
  Session run;
  run.Begin();
  Session::Serve(run.before, "/a.bin?until=noon", SimContent::Generated(kLength, 3), "\"3\"");
  run.rig.Resume();
  ASSERT_TRUE(run.rig.RunUntilAsked());
  run.Change();
  EXPECT_FALSE(run.rig.Asks());
  ASSERT_TRUE(run.rig.RunUntilFinished()) << run.rig.Web().reason;
  EXPECT_TRUE(run.rig.sim.disk().Holds(kOutput, Right()));
  run.ExpectTaken();
}

TEST(WebChangeAddress, TakesWhateverIsThereWhereNothingWasHeld) {
  Session run;
  run.Expire();
  Session::Serve(run.after, "/b.bin?until=night", SimContent::Generated(1'000'000, 9), "\"9\"");
  run.rig.Start(kOld);
  ASSERT_TRUE(run.rig.RunUntilStopped());
  run.Change();
  ASSERT_TRUE(run.rig.RunUntilFinished()) << run.rig.Web().reason;
  EXPECT_TRUE(run.rig.sim.disk().Holds("/home/u/dl/b.bin", SimContent::Generated(1'000'000, 9)));
  run.ExpectTaken();
}

TEST(WebChangeAddress, SendsTheFormerLoginToItsOwnOriginAlone) {
  Session run;
  run.Begin();
  run.rig.Record().UserName = "joe";
  run.rig.Record().Password = "secret";
  run.Expire();
  run.Change();
  ASSERT_TRUE(run.rig.RunUntilFinished());
  for (const HttpRequest& request : run.after.Requests()) EXPECT_FALSE(request.Header("Authorization"));
  EXPECT_EQ(run.rig.Record().UserName, "");
  EXPECT_EQ(run.rig.Record().Password, "");
}

TEST(WebChangeAddress, SendsTheFormerLoginToAnotherPathOfItsOrigin) {
  Session run;
  run.Begin();
  run.rig.Record().UserName = "joe";
  run.rig.Record().Password = "secret";
  Session::Serve(run.before, "/fresh.bin", Right());
  const std::size_t asked = run.before.Requests().size();
  run.Change("https://old.example/fresh.bin");
  ASSERT_TRUE(run.rig.RunUntilFinished());
  ASSERT_GT(run.before.Requests().size(), asked);
  EXPECT_TRUE(run.before.Requests()[asked].Header("Authorization"));
}

TEST(WebChangeAddress, TakesTheLoginOfTheNewAddress) {
  Session run;
  run.Begin();
  run.Change("https://ann:word@new.example/b.bin?until=night");
  ASSERT_TRUE(run.rig.RunUntilFinished());
  EXPECT_TRUE(run.after.Requests().front().Header("Authorization"));
  EXPECT_EQ(run.rig.Record().URL, "https://ann@new.example/b.bin?until=night");
  EXPECT_EQ(run.rig.sim.disk().Get(kJournal).find("word"), std::string::npos);
}

TEST(WebChangeAddress, CookiesGoToTheirOwnOriginAlone) {
  for (const bool same : {false, true}) {
    Session run;
    run.Begin();
    const JournalKey key = JournalKeyOf(kOld, run.rig.Record().DateAdded);
    run.rig.services->handOvers.Keep(key, {"https://old.example/page", "session=secret"});
    Session::Serve(run.before, "/fresh.bin", Right());
    const std::size_t asked = run.before.Requests().size();
    run.Change(same ? "https://old.example/fresh.bin" : kNew);
    ASSERT_TRUE(run.rig.RunUntilFinished());
    const HttpRequest& first = same ? run.before.Requests().at(asked) : run.after.Requests().front();
    EXPECT_EQ(first.Header("Cookie").has_value(), same);
    // Another origin gets no more of the page than where it is.
    EXPECT_EQ(first.Header("Referer"), same ? "https://old.example/page" : "https://old.example/");
    const HttpRequest& last = same ? run.before.Requests().back() : run.after.Requests().back();
    EXPECT_EQ(last.Header("Referer"), first.Header("Referer"));
  }
}

TEST(WebChangeAddress, JournalThatCannotBeWrittenKeepsTheFormerOne) {
  Session run;
  run.Begin();
  run.rig.sim.disk().FailWhere([](DiskCall, const std::string& path) { return path.starts_with(kJournal); }, 1, true);
  run.Change();
  ASSERT_TRUE(run.rig.RunUntilStopped());
  EXPECT_EQ(run.rig.Record().URL, kOld);
}

TEST(WebChangeAddress, DeletionMeanwhileLeavesNothing) {
  for (int wait = 0; wait < 40; ++wait) {
    Session run;
    run.Begin();
    run.rig.sim.background().SetMaxDelay(20);
    run.Change();
    run.rig.sim.RunFor(static_cast<std::uint64_t>(wait) * 5);
    run.rig.sim.Do([&] {
      EmptyPlace(run.rig.program, 1, Evicted::Unloaded);
      Release(run.rig.program, 1, {.removed = true, .raisesSerial = true});
      SaveList(run.rig.program);
    });
    run.rig.sim.RunFor(10'000);
    EXPECT_FALSE(run.rig.sim.disk().Has(kPart)) << wait;
    Session next(run.rig.sim.disk().TakeState());
    next.rig.Load();
    for (int i = 1; i <= next.rig.program.DownloadCount; ++i) EXPECT_FALSE(next.rig.Record(i).InUse) << wait;
  }
}

// The lines that such a deletion leaves, after kills at the worst moments.
TEST(WebChangeAddress, DeletedDownloadDoesNotComeBackWithTheOtherAddress) {
  Session run;
  run.Begin();
  JournalEntry old = run.rig.services->journal.Entries().front();
  JournalEntry moved = old;
  moved.key.url = kNew;
  JournalEntry gone = old;
  gone.state = JournalState::Gone;
  SimPlatform editor({.disk = run.rig.sim.disk().TakeState()});
  editor.disk().Lose("/prog/Pellora.dat");
  editor.disk().Put(kJournal, SimContent(JournalLine(old) + JournalLine(moved) + JournalLine(gone)));
  Session next(editor.disk().TakeState());
  next.rig.Load();
  next.rig.sim.RunFor(5000);
  EXPECT_TRUE(next.Listed().empty());
  EXPECT_FALSE(next.rig.sim.disk().Has(kPart));
}

// A kill at each call to the disk from the change on, with or without a torn write and a power cut: one record with
// one of both addresses, what was held is held, and the file becomes right from either.
class WebChangeAddressKills : public testing::TestWithParam<int> {};

TEST_P(WebChangeAddressKills, LoseNothing) {
  const bool torn = GetParam() == 1;
  const bool power = GetParam() == 2;
  std::map<std::string, int> addresses;
  for (std::uint64_t calls = 1; calls <= 120; ++calls) {
    Session run;
    const std::int64_t held = run.Begin();
    run.rig.sim.disk().CutAt(run.rig.sim.disk().Calls() + calls, torn);
    run.Change();
    run.rig.sim.RunFor(3000);
    if (power) run.rig.sim.disk().PowerCut(calls);

    Session next(run.rig.sim.disk().TakeState());
    next.rig.Load();
    const std::vector<std::int16_t> listed = next.Listed();
    ASSERT_EQ(listed.size(), 1U) << calls;
    const std::int16_t index = listed.front();
    EXPECT_GE(next.rig.Web(index).received, held) << calls;
    EXPECT_EQ(next.rig.services->journal.Entries().size(), 1U) << calls;
    EXPECT_TRUE(next.rig.sim.disk().Has(kPart)) << calls;
    ++addresses[next.rig.Record(index).URL];
    next.rig.Resume(index);
    ASSERT_TRUE(next.rig.RunUntilFinished(index)) << calls << " " << next.rig.Web(index).reason;
    EXPECT_TRUE(next.rig.sim.disk().Holds(kOutput, Right())) << calls;
    next.rig.sim.RunFor(5000);
    EXPECT_EQ(next.rig.InFolder(), std::vector<std::string>{"a.bin"}) << calls;
  }
  EXPECT_GT(addresses[kOld], 0);
  EXPECT_GT(addresses[kNew], 0);
}

INSTANTIATE_TEST_SUITE_P(All, WebChangeAddressKills, testing::Range(0, 3));

// The list could not be saved with the new address, and is then lost for good or not: the journal has both.
TEST(WebChangeAddress, ListThatCannotBeSavedLosesNothing) {
  Session run;
  run.Begin();
  run.rig.sim.disk().FailWhere(
      [](DiskCall call, const std::string& path) { return path == "/prog/Pellora.dat" && call != DiskCall::Read; });
  run.Change();
  ASSERT_TRUE(run.rig.RunUntilReceived(4'000'000));
  run.rig.Pause();
  run.rig.sim.RunFor(5000);
  EXPECT_EQ(run.rig.Record().URL, kNew);
  EXPECT_EQ(run.rig.services->journal.Entries().size(), 2U);

  Session next(run.rig.sim.disk().TakeState());
  next.rig.Load();
  ASSERT_EQ(next.rig.program.DownloadCount, 1);
  EXPECT_EQ(next.rig.Record().URL, kOld);
  EXPECT_GE(next.rig.Web().received, 4'000'000);
  EXPECT_EQ(next.rig.services->journal.Entries().size(), 1U);
}

// With the popup and its window.
class WebChangeAddressWindow : public testing::Test {
 protected:
  struct Run : WebApp {
    Run() : before(sim.network(), "old.example", 443), after(sim.network(), "new.example", 443) {
      Session::Serve(before, "/a.bin?until=noon", Right());
      Session::Serve(after, "/b.bin?until=night", Right());
      Start();
    }
    void Select(std::int16_t index) {
      sim.RunFor(2000);
      const std::vector<ListRow>& rows = window().ListView1.Rows();
      for (std::size_t at = 0; at < rows.size(); ++at) {
        if (rows[at].record == index) window().ListView1.SelectByUser({at});
      }
      sim.Do([&] { window().ListView1.RightClick(); });
    }
    void BeginAndPause() {
      Add(kOld);
      ASSERT_TRUE(RunUntilReceived(2'000'000));
      sim.Do([&] { WindowOf()->PauseDownload(); });
    }
    void Open() {
      sim.Do([&] { window().changeaddress.Click(); });
      sim.RunReady();
    }
    void Enter(const std::string& url) {
      sim.Do([&] { window().askLine->Text1.SetByUser(url); });
      sim.Do([&] { window().askLine->Command1.Click(); });
      sim.RunReady();
    }
    SimHttpServer before, after;
  };
};

TEST_F(WebChangeAddressWindow, IsOfferedWhileTheDownloadRests) {
  Run run;
  run.Add(kOld);
  ASSERT_TRUE(run.RunUntilReceived(500'000));
  run.Select(1);
  EXPECT_TRUE(run.window().changeaddress.Visible());
  EXPECT_FALSE(run.window().changeaddress.Enabled());
  run.sim.Do([&] { run.WindowOf()->PauseDownload(); });
  run.Select(1);
  EXPECT_TRUE(run.window().changeaddress.Enabled());
}

TEST_F(WebChangeAddressWindow, ContinuesFromTheEnteredAddress) {
  Run run;
  run.BeginAndPause();
  run.Select(1);
  run.Open();
  ASSERT_TRUE(run.window().askLine->Visible());
  EXPECT_EQ(run.window().askLine->Caption(), "Change Address");
  EXPECT_EQ(run.window().askLine->Label1.Caption(), "New address of a.bin :");
  EXPECT_EQ(run.window().askLine->Text1.Text(), kOld);
  run.Enter(kNew);
  EXPECT_FALSE(run.window().askLine->Loaded());
  ASSERT_TRUE(run.RunUntilFinished()) << run.Web().reason;
  EXPECT_EQ(run.Record().URL, kNew);
  EXPECT_TRUE(run.sim.disk().Holds(run.Record().SavePath, Right()));
}

TEST_F(WebChangeAddressWindow, RefusesWhatIsListedAndWhatIsNoAddress) {
  Run run;
  run.BeginAndPause();
  run.Add(kNew);
  run.Select(1);
  run.Open();
  run.Enter("somewhere");
  EXPECT_EQ(run.window().askLine->Label2.Caption(), TextOf(run.program(), WebText::BadAddress));
  run.Enter(std::string("  ") + kNew);
  EXPECT_EQ(run.window().askLine->Label2.Caption(), TextOf(run.program(), WebText::AddressIsListed));
  EXPECT_TRUE(run.window().askLine->Visible());
  run.sim.Do([&] { run.window().askLine->Command2.Click(); });
  run.sim.RunFor(1000);
  EXPECT_EQ(run.Record().URL, kOld);
  EXPECT_EQ(run.StateWord(), "paused");
}

TEST_F(WebChangeAddressWindow, WaitsForAPlace) {
  Run run;
  run.program().settings.MaxSimulDownlads = 1;
  run.BeginAndPause();
  Session::Serve(run.before, "/other.bin", Right());
  run.Add("https://old.example/other.bin");
  run.Select(1);
  run.Open();
  run.Enter(kNew);
  EXPECT_EQ(run.StateWord(), "queued");
  ASSERT_TRUE(run.RunUntilFinished(2));
  ASSERT_TRUE(run.RunUntilFinished(1)) << run.Web().reason;
  EXPECT_EQ(run.Record().URL, kNew);
  EXPECT_TRUE(run.sim.disk().Holds(run.Record().SavePath, Right()));
}

}  // namespace
}  // namespace pellora
