#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "RecordingTransfer.h"
#include "SimPlatform.h"
#include "async/TaskLoop.h"
#include "core/ParseUrl.h"
#include "core/Program.h"
#include "core/RecordLife.h"
#include "ports/Failure.h"

namespace pellora {
namespace {

class RecordingViewer final : public ZipViewer {
 public:
  void SetIndex(std::int16_t) override {}
  Task<> Start() override { co_return; }
  void UnloadWindow() override { onUnload(); }
  std::function<void()> onUnload = [] {};
};

class RecordLife : public testing::Test {
 protected:
  RecordLife() {
    program.ResizeDownloads(2);
    program.ShowTransferWindow = true;
    program.newTransferWindow = [this](std::int16_t) { return started = std::make_shared<RecordingTransfer>(); };
  }
  DownloadRecord& Record() { return program.Download(1); }
  // A record with a value in every field.
  DownloadRecord& Fill(bool flags) {
    DownloadRecord& record = Record();
    record.InUse = true;
    record.Valid = record.Active = record.Finished = record.Paused = record.HasSavePath = flags;
    record.Removed = !flags;
    record.Queued = record.Scheduled = 1;
    record.URL = "http://h/a.zip";
    record.FileName = "a.zip";
    record.Path = "/a.zip";
    record.Host = "h";
    record.SavePath = "/d/a.zip";
    record.RestState = "0";
    record.ConnectState = "0";
    record.SegmentCount = 1;
    record.Segments.resize(2);
    record.Segments[1].TempFile = "/t/a.zip001.tmp";
    record.FileSize = record.Received = 7;
    record.Percent = 100;
    return record;
  }
  std::shared_ptr<RecordingTransfer> PutTransfer() {
    auto transfer = std::make_shared<RecordingTransfer>();
    program.TransferWindowAt(1) = transfer;
    return transfer;
  }
  std::shared_ptr<RecordingViewer> PutViewer() {
    auto viewer = std::make_shared<RecordingViewer>();
    program.ZipViewerAt(1) = viewer;
    return viewer;
  }
  bool PlaceIsEmpty() { return !program.TransferWindowAt(1) && !program.ZipViewerAt(1); }
  void StartIt(Start start) {
    sim.Do([&] { sim.tasks().Spawn(StartTransfer(&program, 1, start)); });
  }

  SimPlatform sim;
  Program program{sim.platform()};
  std::shared_ptr<RecordingTransfer> started;
};

enum class To { Kept, Set, Cleared };

struct EndCase {
  const char* name;
  RecordEnd end;
  To valid, removed, url, fileName, active, restState, serial;
};

// Set is True, "1" or a new serial; Cleared is False or empty.
constexpr To S = To::Set;
constexpr To C = To::Cleared;
constexpr To K = To::Kept;

// clang-format off
const EndCase kEnds[] = {
    // name         end        Valid Removed URL FileName Active RestState serial
    {"refused",     kRefused,    C,  S,      C,  C,       K,     S,        K},
    {"no file",     kNoFile,     C,  S,      C,  K,       K,     K,        K},
    {"FTP refused", kFtpRefused, C,  K,      K,  K,       K,     K,        K},
    {"given up",    kGivenUp,    C,  S,      C,  C,       K,     K,        K},
    {"deleted",     kDeleted,    C,  S,      K,  K,       C,     K,        S},
    {"cleared",     kCleared,    K,  S,      K,  K,       K,     K,        S},
    {"handed over", kHandedOver, K,  K,      K,  K,       K,     K,        K},
};
// clang-format on

void Expect(bool& field, To to) {
  if (to != To::Kept) field = to == To::Set;
}

void Expect(std::string& field, To to) {
  if (to != To::Kept) field = to == To::Set ? "1" : "";
}

TEST_F(RecordLife, EachEndChangesItsFieldsAndNoOthers) {
  for (const bool flags : {true, false}) {
    for (const EndCase& c : kEnds) {
      DownloadRecord expected = Fill(flags);
      expected.InUse = false;
      Expect(expected.Valid, c.valid);
      Expect(expected.Removed, c.removed);
      Expect(expected.URL, c.url);
      Expect(expected.FileName, c.fileName);
      Expect(expected.Active, c.active);
      Expect(expected.RestState, c.restState);
      const std::uint32_t serial = program.Serial(1);
      Release(program, 1, c.end);
      EXPECT_EQ(Record(), expected) << c.name;
      EXPECT_EQ(program.Holds(1, serial), c.serial == To::Kept) << c.name;
    }
  }
}

TEST_F(RecordLife, EndLeavesThePlaceAndOtherRecordsAlone) {
  const std::shared_ptr<RecordingTransfer> transfer = PutTransfer();
  const std::shared_ptr<RecordingViewer> viewer = PutViewer();
  program.Download(2).InUse = true;
  const DownloadRecord other = program.Download(2);
  const std::uint32_t serial = program.Serial(2);
  for (const EndCase& c : kEnds) Release(program, 1, c.end);
  EXPECT_EQ(program.TransferWindowAt(1), transfer);
  EXPECT_EQ(program.ZipViewerAt(1), viewer);
  EXPECT_EQ(transfer->events, "");
  EXPECT_EQ(program.Download(2), other);
  EXPECT_TRUE(program.Holds(2, serial));
}

TEST_F(RecordLife, EndOfAMissingRecordFails) {
  EXPECT_THROW(Release(program, 3, kDeleted), Failure);
  EXPECT_THROW(EmptyPlace(program, 3), Failure);
}

TEST_F(RecordLife, PlaceIsEmptyBeforeItsWindowsAreUnloaded) {
  const std::shared_ptr<RecordingTransfer> transfer = PutTransfer();
  const std::shared_ptr<RecordingViewer> viewer = PutViewer();
  int unloaded = 0;
  const auto unloading = [&] { unloaded += PlaceIsEmpty() ? 1 : 100; };
  transfer->onEvent = unloading;
  viewer->onUnload = unloading;
  EmptyPlace(program, 1);
  EXPECT_EQ(transfer->events, "unload");
  EXPECT_EQ(unloaded, 2);
  EmptyPlace(program, 1);
  EXPECT_EQ(unloaded, 2);
}

TEST_F(RecordLife, PlaceIsEmptiedEvenIfUnloadingFails) {
  const auto fail = [] { throw Failure(FailureNumber::InvalidCall, "unload"); };
  int viewers = 0;
  PutTransfer()->onEvent = fail;
  PutViewer()->onUnload = [&] {
    ++viewers;
    fail();
  };
  EmptyPlace(program, 1);
  EXPECT_EQ(viewers, 1);
  EXPECT_TRUE(PlaceIsEmpty());
}

TEST_F(RecordLife, PlaceOfAnOverwrittenRecordHidesItsTransferOnly) {
  const std::shared_ptr<RecordingTransfer> transfer = PutTransfer();
  bool unloaded = false;
  PutViewer()->onUnload = [&] { unloaded = true; };
  EmptyPlace(program, 1, Evicted::Hidden);
  EXPECT_EQ(transfer->events, "hide");
  EXPECT_TRUE(unloaded);
  EXPECT_TRUE(PlaceIsEmpty());
}

TEST_F(RecordLife, NewRecordTakesItsFieldsFromTheUrl) {
  const std::string url = "ftp://joe:secret@h.example:2121/pub/a.zip";
  DownloadRecord expected;
  expected.Segments.resize(1);
  expected.FileName = "a.zip";
  expected.Path = "/pub/a.zip";
  expected.Host = "h.example";
  expected.Port = 2121;
  expected.UserName = "joe";
  expected.Password = "secret";
  expected.Protocol = kFtp;
  expected.URL = url;
  expected.InUse = expected.Valid = true;
  expected.DateAdded = sim.loop().Now();
  EXPECT_EQ(NewRecord(program, url, ParseUrl(url), 0), expected);
}

TEST_F(RecordLife, NewRecordOfAnUpdateIsKnownByItsKind) {
  const std::string url = "http://h/a.zip";
  EXPECT_TRUE(IsUpdate(NewRecord(program, url, ParseUrl(url), -1)));
  EXPECT_FALSE(IsUpdate(NewRecord(program, url, ParseUrl(url), 0)));
  EXPECT_EQ(NewRecord(program, url, ParseUrl(url), -2).DownloadKind, 2);
}

TEST_F(RecordLife, TimeOutShowsInTheConnectState) {
  for (const auto& [text, timedOut] : {std::pair("", false), std::pair("0", false), std::pair("1", true)}) {
    Record().ConnectState = text;
    EXPECT_EQ(TimedOut(Record()), timedOut) << text;
  }
}

// Two segments with bytes from an earlier connection, the second complete.
void GivePlan(DownloadRecord& record) {
  record.SegmentCount = 2;
  record.Segments.resize(3);
  record.Segments[1] = {.RangeStart = 10, .ReceivedNow = 5, .ReceivedTotal = 10, .TempFile = "", .State = 4};
  record.Segments[2] = {.RangeStart = 50, .ReceivedNow = 7, .ReceivedTotal = 1, .TempFile = "", .State = 3};
}

TEST_F(RecordLife, StartOfAnAddedRecordChangesNoField) {
  for (const bool flags : {true, false}) {
    GivePlan(Fill(flags));
    const DownloadRecord before = Record();
    StartIt(Start::Added);
    EXPECT_EQ(Record(), before);
    EXPECT_EQ(started->index, 1);
    EXPECT_EQ(started->events, "connect show");
    EXPECT_EQ(program.TransferWindowAt(1), started);
  }
}

TEST_F(RecordLife, StartOfAListedRecordContinuesItsPlan) {
  for (const Start start : {Start::Listed, Start::Queued}) {
    GivePlan(Fill(true));
    DownloadRecord expected = Record();
    expected.Paused = false;
    expected.Active = true;
    expected.ContinueSegments = true;
    expected.Segments[1].RangeStart = 15;
    expected.Segments[1].ReceivedTotal = 15;
    expected.Segments[1].ReceivedNow = 0;
    if (start == Start::Queued) expected.Queued = 0;
    StartIt(start);
    EXPECT_EQ(Record(), expected);
    EXPECT_EQ(started->events, "connect show");
  }
}

TEST_F(RecordLife, StartWithoutAPlanContinuesNothing) {
  Record().InUse = Record().ContinueSegments = true;
  StartIt(Start::Listed);
  EXPECT_TRUE(Record().Active);
  EXPECT_FALSE(Record().ContinueSegments);
}

TEST_F(RecordLife, StartPutsTheTransferInItsPlaceBeforeItConnects) {
  bool inPlace = false;
  program.newTransferWindow = [&](std::int16_t) {
    started = std::make_shared<RecordingTransfer>();
    started->onEvent = [&] { inPlace = program.TransferWindowAt(1) == started && started->index == 1; };
    return started;
  };
  program.ShowTransferWindow = false;
  StartIt(Start::Added);
  EXPECT_TRUE(inPlace);
  EXPECT_EQ(started->events, "connect");
}

TEST_F(RecordLife, StartShowsNoWindowOfARecordThatEndedMeanwhile) {
  const std::function<void()> ends[] = {
      [this] { Release(program, 1, kDeleted); },
      [this] { program.TransferWindowAt(1).reset(); },
      [this] { program.TransferWindowAt(1) = std::make_shared<RecordingTransfer>(); },
      [this] { program.ResizeDownloads(0); },
  };
  for (const auto& end : ends) {
    program.newTransferWindow = [&](std::int16_t) {
      started = std::make_shared<RecordingTransfer>();
      started->onEvent = end;
      return started;
    };
    StartIt(Start::Listed);
    EXPECT_EQ(started->events, "connect");
  }
}

}  // namespace
}  // namespace pellora
