#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>

#include "core/Crc32.h"
#include "fetch/JournalCodec.h"

namespace pellora {
namespace {

JournalEntry Named(const std::string& url, std::uint64_t id = 1, double added = 45000.5) {
  JournalEntry entry;
  entry.key = JournalKeyOf(url, added);
  entry.id = id;
  return entry;
}

JournalEntry Full() {
  JournalEntry entry = Named("https://bob@site/a b%.zip?x=1#sel", 77);
  entry.state = JournalState::Renaming;
  entry.reason = "site: 50% of it\nis\x7Fgone";
  entry.path =
      "/home/b\xC3\xB6"
      "b/my files/a b.zip";
  entry.folder = "/home/b\xFF b";
  entry.partPath =
      "/home/b\xC3\xB6"
      "b/my files/a b.zip.part";
  entry.part = {2049, 12345678901};
  entry.facts = {8589934592, {"\"a b\"", true, "Sun, 06 Nov 1994 08:49:37 GMT", true}, 784111777};
  entry.held = IntervalSet({{0, 4294967296}, {8589934000, 8589934592}});
  entry.hadCookies = true;
  entry.quiet = true;
  entry.undecided = true;
  entry.ofMetalink = true;
  entry.renamed = FileState{{2049, 12345678901}, 8589934592, 1700000000123456789};
  entry.replaces = FileState{{2049, 5}, 3, 4};
  entry.oldPartPath = "/home/old.part";
  entry.oldPart = {1, 2};
  entry.hadPage = true;
  entry.checksum = ParseChecksum("900150983cd24fb0d6963f7d28e17f72");
  entry.foundChecksum = ParseChecksum("a9993e364706816aba3e25717850c26c9cd0d89d");
  entry.pieces = PieceHashes{ChecksumKind::Md5, 262144, {std::string(32, '1'), std::string(32, 'f')}};
  entry.piecesWereFound = true;
  entry.hashesAreSafe = false;
  entry.size = 8589934592;
  entry.mirrors = {{"https://bob@m.example/a%20b?x y", 3, "de", ""},
                   {"ftp://n.example/a", kLastPriority, "", "no: 50%\nx"}};
  entry.factsFrom = 2;
  entry.speedLimit = 102400;
  entry.startAt = 45001.25;
  entry.queuePlace = 3;
  entry.others = {{"later", "a%20b"}, {"more", ""}};
  return entry;
}

// A line with these fields and the right sum.
std::string Line(const std::string& fields) {
  const std::string whole = NextIdLine(1);
  const std::string sum = whole.substr(0, 8);
  std::string digits;
  for (int shift = 28; shift >= 0; shift -= 4)
    digits += "0123456789abcdef"[Crc32(fields) >> static_cast<unsigned>(shift) & 15U];
  EXPECT_EQ(sum.size(), digits.size());
  return digits + fields + "\n";
}

const std::string kLeast = " url=https://site/f added=40e5f94000000000";

TEST(JournalCodec, WritesALineOfCheckedFields) {
  JournalEntry entry = Named("https://bob:secret@site/a b");
  entry.facts.total = 200;
  entry.held = IntervalSet({{0, 10}, {20, 30}});
  EXPECT_EQ(JournalLine(entry),
            Line(" url=https://bob@site/a%20b added=40e5f91000000000 id=1 state=paused total=200 held=0-10,20-30"));
  EXPECT_EQ(NextIdLine(9), Line(" next=9"));
}

TEST(JournalCodec, ReadsWhatItWrites) {
  for (const JournalEntry& entry : {Named("https://site/f"), Full()}) {
    const JournalReading reading = ReadJournal(JournalLine(entry));
    ASSERT_EQ(reading.entries.size(), 1U);
    EXPECT_EQ(reading.entries[0], entry);
    EXPECT_EQ(reading.badLines, 0U);
    EXPECT_EQ(reading.wholeLength, JournalLine(entry).size());
  }
}

TEST(JournalCodec, ReadsEveryState) {
  for (const JournalState state :
       {JournalState::Paused, JournalState::Waiting, JournalState::Active, JournalState::Stopped,
        JournalState::Finished, JournalState::Gone, JournalState::Listed}) {
    JournalEntry entry = Named("https://site/f");
    entry.state = state;
    EXPECT_EQ(ReadJournal(JournalLine(entry)).entries.at(0).state, state);
  }
}

TEST(JournalCodec, WritesNoPassword) {
  JournalEntry entry = Named("https://site/f");
  entry.key.url = "ftp://bob:secret@site/f";
  const std::string line = JournalLine(entry);
  EXPECT_EQ(line.find("secret"), std::string::npos);
  const JournalReading reading = ReadJournal(line);
  EXPECT_EQ(reading.entries.at(0).key, JournalKeyOf("ftp://bob:other@site/f", 45000.5));
}

TEST(JournalCodec, KeepsOfAPageOnlyThatThereWasOne) {
  const JournalReading earlier = ReadJournal(Line(kLeast + " referrer=https://u:p@page/"));
  ASSERT_EQ(earlier.entries.size(), 1U);
  EXPECT_TRUE(earlier.entries[0].hadPage);
  const std::string line = JournalLine(earlier.entries[0]);
  EXPECT_NE(line.find(" referrer=1"), std::string::npos) << line;
  EXPECT_EQ(line.find("page"), std::string::npos) << line;
  EXPECT_FALSE(ReadJournal(Line(kLeast)).entries.at(0).hadPage);
}

TEST(JournalCodec, TellsDownloadsApartByAddressAndTheBitsOfTheirTime) {
  const double time = 45000.123456789;
  const double next = std::bit_cast<double>(std::bit_cast<std::uint64_t>(time) + 1);
  const std::string text = JournalLine(Named("https://site/f", 1, time)) +
                           JournalLine(Named("https://site/f", 2, next)) +
                           JournalLine(Named("https://site/g", 3, time));
  const JournalReading reading = ReadJournal(text);
  ASSERT_EQ(reading.entries.size(), 3U);
  EXPECT_EQ(reading.entries[1].key.addedBits, std::bit_cast<std::uint64_t>(next));
}

TEST(JournalCodec, CountsTheLastLineOfEach) {
  JournalEntry first = Named("https://site/f", 1);
  JournalEntry second = Named("https://site/g", 2);
  std::string text = JournalLine(first) + JournalLine(second);
  first.held = IntervalSet({{0, 10}});
  text += JournalLine(first);
  second.state = JournalState::Gone;
  text += JournalLine(second);
  const JournalReading reading = ReadJournal(text);
  EXPECT_EQ(reading.entries, (std::vector<JournalEntry>{first, second}));
}

TEST(JournalCodec, SkipsBadLinesAnywhere) {
  JournalEntry entry = Named("https://site/f");
  const std::string good = JournalLine(entry);
  entry.held = IntervalSet({{0, 10}});
  std::string flipped = JournalLine(entry);
  flipped[flipped.size() - 2] ^= 1;
  const std::string torn = JournalLine(entry).substr(0, 30);
  for (const std::string& bad : {flipped, torn + good, std::string("\n"), std::string("garbage\n"),
                                 std::string(50, '\0') + "\n", std::string("0123456\n")}) {
    const JournalReading reading = ReadJournal(bad + good + bad + bad);
    ASSERT_EQ(reading.entries.size(), 1U) << bad;
    EXPECT_EQ(reading.entries[0], Named("https://site/f")) << bad;
    EXPECT_EQ(reading.badLines, 3U);
    EXPECT_EQ(reading.wholeLength, (bad + good + bad + bad).size());
  }
}

TEST(JournalCodec, DropsATornTail) {
  JournalEntry entry = Named("https://site/f");
  const std::string good = JournalLine(entry);
  entry.held = IntervalSet({{0, 10}});
  const std::string last = JournalLine(entry);
  for (std::size_t length = 0; length < last.size(); ++length) {
    const JournalReading reading = ReadJournal(good + last.substr(0, length));
    ASSERT_EQ(reading.entries.size(), 1U);
    EXPECT_EQ(reading.entries[0].held, IntervalSet());
    EXPECT_EQ(reading.wholeLength, good.size());
    EXPECT_EQ(reading.badLines, 0U);
  }
}

TEST(JournalCodec, KeepsFieldsOfALaterVersion) {
  const std::string line = Line(kLeast + " id=4 state=paused color=red%20 url2=x=y quiet=1");
  const JournalReading reading = ReadJournal(line);
  ASSERT_EQ(reading.entries.size(), 1U);
  EXPECT_TRUE(reading.entries[0].quiet);
  EXPECT_EQ(JournalLine(reading.entries[0]), Line(kLeast + " id=4 state=paused quiet=1 color=red%20 url2=x=y"));
}

TEST(JournalCodec, ReadsAnUnknownStateAsPaused) {
  EXPECT_EQ(ReadJournal(Line(kLeast + " state=dreaming")).entries.at(0).state, JournalState::Paused);
}

TEST(JournalCodec, ReadsNoIdentityWithoutAFile) {
  EXPECT_EQ(ReadJournal(Line(kLeast + " partid=1:2 oldpartid=3:4")).entries.at(0), Named("https://site/f", 0, 45002));
}

TEST(JournalCodec, RefusesSenselessLines) {
  for (const char* const field : {"added=40e5f9",
                                  "added=40e5f9400000000g",
                                  "id=-1",
                                  "id=18446744073709551615",
                                  "id=99999999999999999999",
                                  "id=1x",
                                  "path=relative/f",
                                  "path=",
                                  "path=/a%00b",
                                  "part=x",
                                  "part=/home/u/letter.txt",
                                  "oldpart=/home/u/letter.part/",
                                  "partid=1",
                                  "partid=1:2:3",
                                  "partid=a:b",
                                  "total=-5",
                                  "held=10-10",
                                  "held=10-5",
                                  "held=5",
                                  "held=x-5",
                                  "held=5-x",
                                  "held=0-10,5-20",
                                  "held=0-10,10-20",
                                  "held=20-30,0-10",
                                  "held=0-10,",
                                  "total=5 held=0-6",
                                  "weak=2",
                                  "quiet=",
                                  "undecided=0",
                                  "renamed=1:2:3",
                                  "renamed=x:2:3:4",
                                  "renamed=1:x:3:4",
                                  "renamed=1:2:x:4",
                                  "renamed=1:2:3:x",
                                  "replaces=1",
                                  "partid=1:b",
                                  "state=renaming renamed=1:2:3:4",
                                  "startat=1",
                                  "place=x",
                                  "state=renaming",
                                  "=x",
                                  "novalue",
                                  "",
                                  "url="}) {
    const JournalReading reading = ReadJournal(Line(kLeast + " " + field));
    EXPECT_TRUE(reading.entries.empty()) << field;
    EXPECT_EQ(reading.badLines, 1U) << field;
  }
  EXPECT_EQ(ReadJournal(Line(kLeast + " id=5")).entries.size(), 1U);
  EXPECT_EQ(ReadJournal(Line(" id=5")).badLines, 1U);
  EXPECT_EQ(ReadJournal(Line("x" + kLeast)).badLines, 1U);
  EXPECT_EQ(ReadJournal(Line(" next=x")).badLines, 1U);
  EXPECT_EQ(ReadJournal(Line("")).badLines, 1U);
}

TEST(JournalCodec, NeverGivesAnIdAgain) {
  EXPECT_EQ(ReadJournal("").nextId, 1U);
  EXPECT_EQ(ReadJournal(JournalLine(Named("https://site/f", 6))).nextId, 7U);
  JournalEntry gone = Named("https://site/g", 9);
  gone.state = JournalState::Gone;
  const JournalReading reading = ReadJournal(JournalLine(gone) + JournalLine(Named("https://site/f", 6)));
  EXPECT_EQ(reading.nextId, 10U);
  // Rewritten without what is gone.
  const std::vector<JournalEntry> kept = {Named("https://site/f", 6)};
  const JournalReading again = ReadJournal(WholeJournal(kept, reading.nextId));
  EXPECT_EQ(again.entries, kept);
  EXPECT_EQ(again.nextId, 10U);
  EXPECT_EQ(again.badLines, 0U);
}

TEST(JournalCodec, SurvivesDamageOfAnyByte) {
  const std::string text =
      JournalLine(Named("https://site/f", 1)) + JournalLine(Full()) + JournalLine(Named("https://site/g", 3));
  std::mt19937 random(4711);
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::string damaged = text;
    damaged[at] = static_cast<char>(static_cast<unsigned>(damaged[at]) ^ (1 + random() % 255));
    const JournalReading reading = ReadJournal(damaged);
    EXPECT_GE(reading.entries.size(), text[at] == '\n' ? 1U : 2U) << at;
    for (const JournalEntry& entry : reading.entries) {
      EXPECT_TRUE(entry == Full() || entry == Named("https://site/f", 1) || entry == Named("https://site/g", 3)) << at;
    }
  }
}

}  // namespace
}  // namespace pellora
