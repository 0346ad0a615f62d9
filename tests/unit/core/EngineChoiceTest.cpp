#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "RecordingTransfer.h"
#include "SimPlatform.h"
#include "SimSchemes.h"
#include "async/TaskLoop.h"
#include "core/EngineChoice.h"
#include "core/Program.h"
#include "core/RecordLife.h"

namespace pellora {
namespace {

class EngineChoiceTest : public testing::Test {
 protected:
  EngineChoiceTest() { program.ResizeDownloads(1); }

  // Lists the address like an add with the setting `then`, and then changes the setting to `now`.
  EngineName Choose(const std::string& url, std::int32_t then, std::int32_t now) {
    program.settings.WebEngine = then;
    const AddressReading reading = ReadAddress(program, url);
    EXPECT_NE(reading.engine, EngineName::None) << url;
    program.Download(1) = NewRecord(program, reading.listed, reading.parsed, 0);
    program.settings.WebEngine = now;
    return ChooseEngine(program, 1).engine;
  }
  EngineName Reads(const std::string& url, std::int32_t setting, std::int16_t kind = 0) {
    program.settings.WebEngine = setting;
    return ReadAddress(program, url, kind).engine;
  }
  std::string Reason() { return ReasonOf(program, 1); }

  SimPlatform sim;
  Program program{sim.platform()};
  SimWeb web{sim, program};
};

constexpr const char* kOldUrls[] = {"http://h/f", "HTTP://h:81/f", "ftp://u:p@h/f"};
constexpr const char* kNewUrls[] = {"https://h/f", "HTTPS://h/f", "ftps://u:p@h/f", "sftp://u@h/f"};

TEST_F(EngineChoiceTest, FollowsTheSettingForAnAddressThatIsNotListed) {
  for (const char* const url : kOldUrls) {
    EXPECT_EQ(Reads(url, kWebEngineOff), EngineName::Classic) << url;
    EXPECT_EQ(Reads(url, kWebEngineNewSchemes), EngineName::Classic) << url;
    EXPECT_EQ(Reads(url, kWebEngineAll), EngineName::Web) << url;
  }
  for (const char* const url : kNewUrls) {
    EXPECT_EQ(Reads(url, kWebEngineOff), EngineName::None) << url;
    EXPECT_EQ(Reads(url, kWebEngineNewSchemes), EngineName::Web) << url;
    EXPECT_EQ(Reads(url, kWebEngineAll), EngineName::Web) << url;
  }
}

TEST_F(EngineChoiceTest, AsksTheNewParserOnlyForTheWebEnginesAddresses) {
  for (const std::int32_t setting : {kWebEngineOff, kWebEngineNewSchemes}) {
    EXPECT_EQ(Reads("http://h", setting), EngineName::None);
    EXPECT_EQ(Reads("http://h/a\nb", setting), EngineName::Classic);
  }
  EXPECT_EQ(Reads("http://h", kWebEngineAll), EngineName::Web);
  EXPECT_EQ(Reads("http://h/a\nb", kWebEngineAll), EngineName::None);
  EXPECT_EQ(Reads("https://h", kWebEngineNewSchemes), EngineName::Web);
  EXPECT_EQ(Reads("https://h/a\nb", kWebEngineNewSchemes), EngineName::None);
  EXPECT_EQ(Reads("file:///etc/passwd", kWebEngineAll), EngineName::None);
}

TEST_F(EngineChoiceTest, TellsScriptsWhyTheClassicEngineHasStopped) {
  Choose("http://h/f", kWebEngineOff, kWebEngineOff);
  EXPECT_EQ(ReasonForScripts(program, 1), "");
  program.Download(1).ConnectState = kConnectTimedOut;
  EXPECT_EQ(Reason(), "");
  EXPECT_EQ(ReasonForScripts(program, 1), "The host h does not answer.");
  program.classicStops[program.Serial(1)] = "why";
  EXPECT_EQ(ReasonForScripts(program, 1), "why");
  program.Download(1).Active = true;
  EXPECT_EQ(ReasonForScripts(program, 1), "");
}

TEST_F(EngineChoiceTest, CallsAFailedRecordQueuedOnceItWaitsForAnotherTry) {
  Choose("http://h/f", kWebEngineOff, kWebEngineOff);
  for (std::string DownloadRecord::*const state : {&DownloadRecord::ConnectState, &DownloadRecord::RestState}) {
    DownloadRecord& record = program.Download(1);
    record.*state = state == &DownloadRecord::ConnectState ? kConnectTimedOut : kEndedFatally;
    record.Queued = 0;
    EXPECT_STREQ(StateWord(program, 1), "failed");
    EXPECT_NE(ReasonForScripts(program, 1), "");
    record.Queued = 1;
    EXPECT_STREQ(StateWord(program, 1), "queued");
    record.*state = "";
  }
}

TEST_F(EngineChoiceTest, TakesUpdatePackagesByTheClassicEngineAlone) {
  EXPECT_EQ(Reads("http://h/53.zip", kWebEngineAll, kUpdateKind), EngineName::Classic);
  EXPECT_EQ(Reads("https://h/53.zip", kWebEngineAll, kUpdateKind), EngineName::None);
  EXPECT_EQ(Choose("http://h/53.zip", kWebEngineAll, kWebEngineAll), EngineName::Web);
  program.Download(1).DownloadKind = kUpdateKind;
  EXPECT_EQ(ChooseEngine(program, 1).engine, EngineName::Classic);
}

TEST_F(EngineChoiceTest, LeavesABegunRecordToItsEngineWhateverTheSetting) {
  for (const std::int32_t setting : {kWebEngineOff, kWebEngineNewSchemes, kWebEngineAll}) {
    Choose("http://h/f", kWebEngineNewSchemes, setting);
    program.Download(1).SegmentCount = 2;
    EXPECT_EQ(ChooseEngine(program, 1).engine, EngineName::Classic) << setting;
  }
  program.AddWeb(1);
  EXPECT_EQ(Choose("http://h/f", kWebEngineAll, kWebEngineNewSchemes), EngineName::Web);
  program.RaiseSerial(1);
  EXPECT_EQ(Choose("http://h/f", kWebEngineAll, kWebEngineNewSchemes), EngineName::Classic);
}

TEST_F(EngineChoiceTest, NeverGivesANewSchemeToTheClassicEngine) {
  for (const char* const url : kNewUrls) {
    EXPECT_EQ(Choose(url, kWebEngineNewSchemes, kWebEngineOff), EngineName::None) << url;
    EXPECT_EQ(program.Download(1).Port, 0) << url;
    EXPECT_EQ(Reason(), TextOf(program, WebText::IsOff)) << url;
    EXPECT_TRUE(HasFailed(program, 1));
    program.Download(1).SegmentCount = 2;  // a list that was changed by others
    EXPECT_EQ(ChooseEngine(program, 1).engine, EngineName::None) << url;
    program.Download(1).DownloadKind = kUpdateKind;
    EXPECT_EQ(ChooseEngine(program, 1).engine, EngineName::None) << url;
  }
}

TEST_F(EngineChoiceTest, StopsABegunRecordWhileTheEngineIsOff) {
  program.AddWeb(1).standing = WebStanding::Paused;
  EXPECT_EQ(Choose("http://h/f", kWebEngineAll, kWebEngineOff), EngineName::None);
  EXPECT_EQ(Reason(), TextOf(program, WebText::IsOff));
}

TEST_F(EngineChoiceTest, LeavesARedirectOfTheClassicEngineToIt) {
  Choose("http://h/f", kWebEngineNewSchemes, kWebEngineNewSchemes);
  program.Download(1).URL = "https://other/f";  // the port stays
  EXPECT_EQ(ChooseEngine(program, 1).engine, EngineName::Classic);
  EXPECT_FALSE(IsWebRecord(program, 1));
}

TEST_F(EngineChoiceTest, RefusesNewSchemesWithoutAFetcherThatSupportsThem) {
  Choose("sftp://h/f", kWebEngineNewSchemes, kWebEngineNewSchemes);
  web.fetcher.schemes.erase("sftp");
  EXPECT_EQ(ChooseEngine(program, 1).engine, EngineName::None);
  EXPECT_EQ(Reason(), TextOf(program, WebText::IsMissing));
  EXPECT_FALSE(TakesScheme(program, "sftp://h/f"));
  EXPECT_TRUE(TakesScheme(program, "https://h/f"));
  const auto make = std::exchange(program.newWebEngine, nullptr);
  EXPECT_FALSE(TakesScheme(program, "https://h/f"));
  program.newWebEngine = make;
  sim.platform().fetcher = nullptr;
  EXPECT_FALSE(TakesScheme(program, "https://h/f"));
  EXPECT_EQ(Reads("http://h/f", kWebEngineAll), EngineName::Classic);
}

TEST_F(EngineChoiceTest, ListsAnAddressWithoutItsPasswordAndKeepsTheLoginApart) {
  program.settings.WebEngine = kWebEngineNewSchemes;
  const AddressReading reading = ReadAddress(program, " https://joe:p%40w@H.example:8443/a/b%20c.zip?x=1#y ");
  EXPECT_EQ(reading.listed, "https://joe@H.example:8443/a/b%20c.zip?x=1#y");
  EXPECT_EQ(reading.parsed.user, "joe");
  EXPECT_EQ(reading.parsed.password, "p@w");
  EXPECT_EQ(reading.parsed.host, "h.example");
  EXPECT_EQ(reading.parsed.port, 0);
  EXPECT_EQ(reading.parsed.path, "/a/b%20c.zip?x=1");
  EXPECT_EQ(reading.parsed.fileName, "");
  EXPECT_EQ(reading.suggestedName, "b c.zip");
}

TEST_F(EngineChoiceTest, ListsOldSchemesSoThatTheClassicEngineCouldStillTakeThem) {
  program.settings.WebEngine = kWebEngineAll;
  const AddressReading http = ReadAddress(program, "http://h:81/d/a.zip?x=1");
  EXPECT_EQ(http.parsed.port, 81);
  EXPECT_EQ(http.parsed.fileName, "a.zip?x=1");
  const AddressReading ftp = ReadAddress(program, "ftp://h/d/a.zip");
  EXPECT_EQ(ftp.parsed.port, 21);
  EXPECT_EQ(ftp.parsed.protocol, kFtp);
  EXPECT_EQ(ftp.parsed.user, "anonymous");
}

TEST_F(EngineChoiceTest, SuggestsANameWithoutSeparatorsOrElseTheHost) {
  program.settings.WebEngine = kWebEngineNewSchemes;
  EXPECT_EQ(ReadAddress(program, "https://h/a%2Fb.zip").suggestedName, "a%2Fb.zip");
  EXPECT_EQ(ReadAddress(program, "https://h/a%00b.zip").suggestedName, "a%00b.zip");
  EXPECT_EQ(ReadAddress(program, "https://h/d/").suggestedName, "h");
}

TEST_F(EngineChoiceTest, LeavesAClassicAddressExactlyAsGiven) {
  program.settings.WebEngine = kWebEngineNewSchemes;
  const AddressReading reading = ReadAddress(program, "ftp://u:p@h/f ");
  EXPECT_EQ(reading.listed, "ftp://u:p@h/f ");
  EXPECT_EQ(reading.suggestedName, "f");
}

TEST_F(EngineChoiceTest, FindsAWebAddressWithAnyPasswordAndAClassicOneExactly) {
  Choose("https://u:one@h/f", kWebEngineNewSchemes, kWebEngineNewSchemes);
  EXPECT_EQ(FindListed(program, "https://u:two@h/f", EngineName::Web), 1);
  EXPECT_EQ(FindListed(program, "https://v:one@h/f", EngineName::Web), 0);
  Choose("ftp://u:one@h/f", kWebEngineNewSchemes, kWebEngineNewSchemes);
  EXPECT_EQ(FindListed(program, "ftp://u:two@h/f", EngineName::Classic), 0);
  EXPECT_EQ(FindListed(program, "ftp://u:one@h/f", EngineName::Classic), 1);
  EXPECT_EQ(FindListed(program, "ftp://u:two@h/f", EngineName::Web), 1);
  program.Download(1).InUse = false;
  EXPECT_EQ(FindListed(program, "ftp://u:one@h/f", EngineName::Classic), 0);
}

TEST_F(EngineChoiceTest, GivesTheEnginesReasonFirstAndOfAFinishedRecordItsNote) {
  Choose("https://h/f", kWebEngineNewSchemes, kWebEngineNewSchemes);
  EXPECT_EQ(Reason(), "");
  EXPECT_FALSE(HasFailed(program, 1));
  program.AddWeb(1) = {.standing = WebStanding::Stopped, .reason = "No room."};
  EXPECT_EQ(Reason(), "No room.");
  EXPECT_TRUE(HasFailed(program, 1));
  program.Download(1).Active = true;
  EXPECT_FALSE(HasFailed(program, 1));
  program.Download(1).Active = false;
  program.Download(1).Finished = true;
  EXPECT_EQ(Reason(), "");
  EXPECT_FALSE(HasFailed(program, 1));
  program.AddWeb(1) = {.standing = WebStanding::Finished, .reason = "It may be incomplete."};
  EXPECT_EQ(Reason(), "It may be incomplete.");
  EXPECT_FALSE(HasFailed(program, 1));
}

TEST_F(EngineChoiceTest, StartsNoTransferForARecordThatNoEngineMayFetch) {
  Choose("https://h/f", kWebEngineNewSchemes, kWebEngineOff);
  int made = 0;
  program.newTransferWindow = [&](std::int16_t) {
    ++made;
    return std::make_shared<RecordingTransfer>();
  };
  for (const Start start : {Start::Added, Start::Listed, Start::Queued}) {
    program.Download(1).Queued = 1;
    sim.Do([&] { sim.tasks().Spawn(StartTransfer(&program, 1, start)); });
    EXPECT_EQ(program.Download(1).Queued, start == Start::Queued ? 0 : 1);
  }
  EXPECT_EQ(made, 0);
  EXPECT_FALSE(program.Download(1).Active);
}

TEST_F(EngineChoiceTest, MakesAWebRecordActiveAtItsFirstStart) {
  program.newTransferWindow = [](std::int16_t) { return std::make_shared<RecordingTransfer>(); };
  Choose("https://h/f", kWebEngineNewSchemes, kWebEngineNewSchemes);
  sim.Do([&] { sim.tasks().Spawn(StartTransfer(&program, 1, Start::Added)); });
  EXPECT_TRUE(program.Download(1).Active);
  Choose("http://h/f", kWebEngineNewSchemes, kWebEngineNewSchemes);
  sim.Do([&] { sim.tasks().Spawn(StartTransfer(&program, 1, Start::Added)); });
  EXPECT_FALSE(program.Download(1).Active);
}

TEST_F(EngineChoiceTest, ForgetsARefusalAtTheNextStartWhicheverEngineMakesIt) {
  program.newTransferWindow = [](std::int16_t) { return std::make_shared<RecordingTransfer>(); };
  for (const std::int32_t setting : {kWebEngineOff, kWebEngineAll}) {
    Choose("http://h/f", kWebEngineOff, setting);
    program.Download(1).RestState = kEndedFatally;
    sim.Do([&] { sim.tasks().Spawn(StartTransfer(&program, 1, Start::Listed)); });
    program.Download(1).Active = false;
    program.Download(1).Paused = true;
    EXPECT_STREQ(StateWord(program, 1), "paused") << setting;
  }
}

}  // namespace
}  // namespace pellora
