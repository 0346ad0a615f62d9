// The probe: success, refusals that end the download, and stalls.
#include "FtpFixture.h"

namespace pellora {
namespace {

class FtpProbe : public FtpFixture {
 protected:
  // The probe's `verb` gets `reply` and has no effect; all else succeeds.
  void Refuse(const std::string& verb, const std::string& reply) {
    FtpFault fault;
    fault.refuse[verb] = reply;
    server.OnConnection(1, fault);
  }
  void ExpectGivenUp(const std::string& text) {
    ASSERT_TRUE(sim.RunUntil([&] { return sim.dialogs().OpenCount() == 1; }, 30'000)) << sim.Replay();
    EXPECT_EQ(sim.dialogs().Next().text, text);
    EXPECT_EQ(sim.dialogs().Next().style, kCritical);
    EXPECT_TRUE(Record().InUse);
    sim.RunFor(30'000);
    EXPECT_EQ(sim.dialogs().MostOpen(), 1U);
    sim.dialogs().AnswerNext(kAnswerOk);
    sim.RunFor(100);
    EXPECT_FALSE(Record().InUse);
    EXPECT_FALSE(Record().Valid);
    EXPECT_FALSE(WindowOf());
    EXPECT_EQ(sim.windows().Count("TransferWindow"), 0U);
    EXPECT_EQ(sim.network().Open(), 0);
    ASSERT_FALSE(lists.refreshes.empty());
    EXPECT_EQ(lists.refreshes.back().force, 1);
  }
  // Several downloads in turn, each refused at another command.
  void ExpectGivenUpAtEveryCommand(const std::string& reply, const std::string& text) {
    int index = 0;
    for (const char* const verb : {"USER", "PASS", "TYPE", "PWD", "PASV", "CWD", "SIZE", "REST"}) {
      FtpFault fault;
      fault.refuse[verb] = reply;
      server.OnConnection(++index, fault);
      Start(Serve(9000));
      ASSERT_TRUE(sim.RunUntil([&] { return sim.dialogs().OpenCount() == 1; }, 30'000)) << verb;
      EXPECT_EQ(sim.dialogs().Next().text, text) << verb;
      sim.dialogs().AnswerNext(kAnswerOk);
      sim.RunFor(100);
      EXPECT_FALSE(Record(index).InUse) << verb;
      EXPECT_FALSE(Record(index).Valid) << verb;
      EXPECT_FALSE(WindowOf(index)) << verb;
      EXPECT_EQ(sim.network().Open(), 0) << verb;
    }
  }
};

TEST_F(FtpProbe, Reports530AsAnInvalidLoginAndDropsTheRecord) {
  server.User("joe", "right");
  Serve(9000);
  Start("ftp://joe:wrong@f.example/a.bin");
  ExpectGivenUp("Username or Password Invalid ! Download aborted");
  EXPECT_EQ(server.Commands(1), (Lines{"USER joe", "PASS wrong"}));
  EXPECT_EQ(Record().URL, "ftp://joe:wrong@f.example/a.bin");
  EXPECT_EQ(Record().FileName, "a.bin");
}

TEST_F(FtpProbe, Reports550AsFileNotFoundAtAnyCommand) {
  ExpectGivenUpAtEveryCommand("550 no\r\n", "a.bin is not found on this ftp server !");
}

TEST_F(FtpProbe, Reports530AsAnInvalidLoginAtAnyCommand) {
  ExpectGivenUpAtEveryCommand("530 no\r\n", "Username or Password Invalid ! Download aborted");
}

// A server too busy for the probe is not reported; the user pauses and resumes.
TEST_F(FtpProbe, Ignores421AndWaitsForPauseAndResume) {
  const auto expectStall = [&](const FtpFault& fault, const std::string& step) {
    const int before = server.Connections();
    server.OnConnection(before + 1, fault);
    sim.disk().Lose("/home/u/dl/a.bin");
    Start(Serve(9000));
    const int index = program.DownloadCount;
    EXPECT_FALSE(RunUntilFinished(index, 60'000)) << step;
    EXPECT_EQ(sim.dialogs().Boxes().size(), 0U) << step;
    EXPECT_EQ(server.Connections(), before + 1) << step;
    PauseAndResume(index);
    EXPECT_TRUE(RunUntilFinished(index)) << step << sim.Replay();
    ExpectTheFile();
  };
  FtpFault greeting;
  greeting.greeting = "421 too many connections\r\n";
  expectStall(greeting, "greeting");
  for (const char* const verb : {"USER", "PASS", "PWD", "CWD", "SIZE", "REST"}) {
    FtpFault fault;
    fault.refuse[verb] = "421 closing\r\n";
    expectStall(fault, verb);
  }
}

TEST_F(FtpProbe, IgnoresLinesAfter550) {
  Serve(9000);
  FtpFault fault;
  fault.refuse["CWD"] = "550 no\r\n350 go on\r\n530 no\r\n";
  server.OnConnection(1, fault);
  Start("ftp://f.example/a.bin");
  ExpectGivenUp("a.bin is not found on this ftp server !");
  EXPECT_EQ(server.Connections(), 1);
}

TEST_F(FtpProbe, Treats500AtAnyCommandLikeARefusedRest) {
  const std::vector<std::pair<std::string, std::int32_t>> cases = {{"USER", 0}, {"PASS", 0}, {"TYPE", 0},   {"PWD", 0},
                                                                   {"CWD", 0},  {"SIZE", 0}, {"REST", 9000}};
  int index = 0;
  for (const auto& [verb, size] : cases) {
    const int before = server.Connections();
    FtpFault probe;
    probe.refuse[verb] = "500 what?\r\n";
    FtpFault silent;
    silent.greeting.clear();
    server.OnConnection(before + 1, probe);
    server.OnConnection(before + 2, silent);
    Start(Serve(9000));
    ASSERT_TRUE(sim.RunUntil([&] { return server.Connections() == before + 2; }, 30'000)) << verb;
    ++index;
    EXPECT_EQ(Record(index).RestState, "-1") << verb;
    EXPECT_EQ(Record(index).FileSize, size) << verb;
    EXPECT_EQ(Record(index).SegmentCount, 1) << verb;
    EXPECT_EQ(sim.dialogs().Boxes().size(), 0U) << verb;
    sim.Do([&] { WindowOf(index)->Command2.Click(); });
    EXPECT_EQ(sim.network().Open(), 0) << verb;
  }
}

TEST_F(FtpProbe, RefusedRestMakesEachSegmentReportErrorInFtp) {
  FtpFault fault;
  fault.refuse["REST"] = "500 what is REST?\r\n";
  server.Always(fault);
  Start(Serve(20000));
  ASSERT_TRUE(sim.RunUntil([&] { return Boxes("Error in FTP !") == 1; }, 30'000)) << sim.Replay();
  EXPECT_EQ(sim.dialogs().Next().style, kOkOnly);
  sim.RunFor(10'000);
  // One box at a time for a window; the segments do not change.
  EXPECT_EQ(Boxes("Error in FTP !"), 1U);
  EXPECT_EQ(Record().RestState, "-1");
  EXPECT_EQ(Record().Segment(1).State, kSegmentLoggedIn);
  EXPECT_EQ(Record().Segment(2).State, kSegmentLoggedIn);
  EXPECT_EQ(server.Connections(), 3);
  EXPECT_TRUE(Record().Active);
}

TEST_F(FtpProbe, ShowsABoxForEachSegmentThatMeets500) {
  FtpFault fault;
  fault.refuse["REST"] = "500 what is REST?\r\n";
  server.Always(fault);
  sim.dialogs().AutoAnswer("Error in FTP !", kAnswerOk);
  Start(Serve(20000));
  sim.RunFor(10'000);
  EXPECT_EQ(Boxes("Error in FTP !"), 2U);
}

TEST_F(FtpProbe, IgnoresAnUnreadablePasvReply) {
  for (const char* const reply : {"227 no address\r\n", "227 )(\r\n", "227 (a,b,c)\r\n", "227 (1,2,3,4,x,y)\r\n",
                                  "227 (999,999,999,999,99999999999,-99999999999)\r\n"}) {
    FtpFault fault;
    fault.say["PASV"] = reply;
    server.OnConnection(server.Connections() + 1, fault);
    sim.disk().Lose("/home/u/dl/a.bin");
    Start(Serve(9000));
    ASSERT_TRUE(RunUntilFinished(program.DownloadCount)) << reply << sim.Replay();
    ExpectTheFile();
  }
}

TEST_F(FtpProbe, OpensNoDataConnection) {
  Start(Serve(9000));
  ASSERT_TRUE(sim.RunUntil([&] { return server.Connections() == 2; })) << sim.Replay();
  EXPECT_TRUE(server.DataTries().empty());
}

TEST_F(FtpProbe, ResolvesThePathFromTheLoginDirectory) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/", "/pub/"}, {"/home/u", "/home/u/pub/"}, {"/home/u/", "/home/u/pub/"}};
  for (const auto& [login, folder] : cases) {
    server.loginDirectory = login;
    content = SimContent::Generated(9000);
    server.File(folder + "a.bin", content);
    sim.disk().Lose("/home/u/dl/a.bin");
    const int probe = server.Connections() + 1;
    Start("ftp://f.example/pub/a.bin");
    ASSERT_TRUE(RunUntilFinished(program.DownloadCount)) << login << sim.Replay();
    EXPECT_EQ(server.Commands(probe).at(5), "CWD " + folder);
    EXPECT_EQ(server.Commands(probe).at(6), "SIZE " + folder + "a.bin");
    EXPECT_EQ(server.Commands(probe + 1).back(), "RETR " + folder + "a.bin");
    ExpectTheFile();
  }
}

TEST_F(FtpProbe, ReadsA257WithoutQuotesAsAnEmptyLoginDirectory) {
  FtpFault fault;
  fault.say["PWD"] = "257 you are at home\r\n";
  server.OnConnection(1, fault);
  Start(Serve(9000));
  ASSERT_TRUE(RunUntilFinished()) << sim.Replay();
  EXPECT_EQ(server.Commands(1), kProbeOfRootFile);
  ExpectTheFile();
}

TEST_F(FtpProbe, InvalidSizePlansNothingAndReportsAnErrorAtTheFirstBlock) {
  for (const char* const reply : {"213 0\r\n", "213 -1\r\n", "213 unknown\r\n", "213\r\n"}) {
    FtpFault fault;
    fault.say["SIZE"] = reply;
    server.OnConnection(server.Connections() + 1, fault);
    Start(Serve(9000));
    const int index = program.DownloadCount;
    ASSERT_TRUE(sim.RunUntil([&] { return sim.dialogs().OpenCount() == 1; }, 30'000)) << reply << sim.Replay();
    EXPECT_EQ(sim.dialogs().Next().text, "Error !");
    sim.RunFor(30'000);
    EXPECT_EQ(sim.dialogs().MostOpen(), 1U);
    EXPECT_EQ(Record(index).FileSize, 0) << reply;
    EXPECT_EQ(Record(index).Segment(1).RangeEnd, -1) << reply;
    EXPECT_EQ(Record(index).Segment(1).RangeSize, 0) << reply;
    EXPECT_EQ(Record(index).Received, 0) << reply;
    EXPECT_FALSE(Record(index).Finished) << reply;
    sim.dialogs().AnswerNext(kAnswerOk);
    sim.RunFor(30'000);
    while (sim.dialogs().OpenCount() > 0) {
      sim.dialogs().AnswerNext(kAnswerOk);
      sim.RunFor(1000);
    }
    EXPECT_FALSE(Record(index).Finished) << reply;
    EXPECT_FALSE(sim.disk().Has("/home/u/dl/a.bin")) << reply;
    sim.Do([&] { WindowOf(index)->Command2.Click(); });
  }
}

TEST_F(FtpProbe, AsksAfterTenSecondsIfTheServerNeverAccepts) {
  FtpFault fault;
  fault.wire.hangBeforeAccept = true;
  server.Always(fault);
  Start(Serve(9000));
  sim.RunFor(9990);
  EXPECT_EQ(sim.dialogs().OpenCount(), 0U);
  sim.RunFor(20);
  ASSERT_EQ(sim.dialogs().OpenCount(), 1U);
  EXPECT_EQ(sim.dialogs().Next().text, "text523");
  sim.dialogs().AnswerNext(kAnswerYes);
  sim.RunFor(100);
  EXPECT_TRUE(Record().InUse);
  EXPECT_EQ(Record().ConnectState, "1");
  EXPECT_FALSE(WindowOf());
}

// An open connection has no time-out. Pause and resume restart the probe.
TEST_F(FtpProbe, WaitsForASilentServerUntilPausedAndResumed) {
  FtpFault silent;
  silent.greeting.clear();
  server.OnConnection(1, silent);
  FtpFault mute;
  mute.refuse["USER"] = "";
  server.OnConnection(2, mute);
  Start(Serve(9000));
  for (int round = 1; round <= 2; ++round) {
    sim.RunFor(300'000);
    EXPECT_EQ(sim.dialogs().Boxes().size(), 0U);
    EXPECT_EQ(server.Connections(), round);
    PauseOrResume();
    EXPECT_TRUE(Record().Paused);
    EXPECT_FALSE(Record().Active);
    EXPECT_EQ(sim.network().Open(), 0);
    sim.RunFor(60'000);
    EXPECT_EQ(server.Connections(), round);
    PauseOrResume();
  }
  ASSERT_TRUE(RunUntilFinished()) << sim.Replay();
  ExpectTheFile();
}

TEST_F(FtpProbe, DoesNotSetTheRecordActiveBeforeASegmentAnswers) {
  Start(Serve(9000));
  ASSERT_TRUE(sim.RunUntil([&] { return Record().SegmentCount == 1; })) << sim.Replay();
  EXPECT_FALSE(Record().Active);
  ASSERT_TRUE(RunUntilState(1, kSegmentReceiving)) << sim.Replay();
  EXPECT_TRUE(Record().Active);
}

TEST_F(FtpProbe, ShowsItsStepsDespiteARedraw) {
  FtpFault fault;
  fault.wire.latency = 100;
  server.Always(fault);
  Start(Serve(9000));
  ASSERT_TRUE(sim.RunUntil([&] { return WindowOf()->state.Caption() == "Logging in..."; }, 5000));
  Click(&TransferWindow::Command4);
  sim.Do([&] { WindowOf()->DoRefresh(); });
  EXPECT_EQ(WindowOf()->state.Caption(), "text534");
  ASSERT_TRUE(sim.RunUntil([&] { return WindowOf()->state.Caption() == "Get file info..."; }, 5000));
  ASSERT_TRUE(RunUntilFinished()) << sim.Replay();
  ExpectTheFile();
}

TEST_F(FtpProbe, CountsControlRepliesAsReceivedBytes) {
  Serve(9000);
  FtpFault fault;
  fault.refuse["USER"] = "";
  server.OnConnection(1, fault);
  Start("ftp://f.example/a.bin");
  sim.RunFor(1000);
  EXPECT_EQ(program.SessionTotal(), std::string("220 ready\r\n").size());
}

TEST_F(FtpProbe, CancelledDuringItsBoxLeavesNothing) {
  Refuse("SIZE", "550 no\r\n");
  Start(Serve(9000));
  ASSERT_TRUE(sim.RunUntil([&] { return sim.dialogs().OpenCount() == 1; }, 30'000));
  Click(&TransferWindow::Command2);
  sim.dialogs().AnswerNext(kAnswerOk);
  sim.RunFor(1000);
  EXPECT_EQ(sim.network().Open(), 0);
  EXPECT_FALSE(WindowOf());
  EXPECT_EQ(sim.windows().Count("TransferWindow"), 0U);
}

TEST_F(FtpProbe, LeavesTheNewRecordAloneIfItsSlotIsRefilledDuringItsBox) {
  Refuse("SIZE", "550 no\r\n");
  Start(Serve(9000));
  ASSERT_TRUE(sim.RunUntil([&] { return sim.dialogs().OpenCount() == 1; }, 30'000));
  program.RaiseSerial(1);
  sim.dialogs().AnswerNext(kAnswerOk);
  sim.RunFor(1000);
  EXPECT_TRUE(Record().InUse);
  EXPECT_TRUE(Record().Valid);
  EXPECT_EQ(sim.network().Open(), 0);
}

}  // namespace
}  // namespace pellora
