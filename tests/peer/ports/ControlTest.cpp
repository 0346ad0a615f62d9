// pelloractl as scripts run it: arguments, output and exit codes.
#include <QJsonDocument>
#include <QJsonObject>

#include "BusFixture.h"

namespace pellora {
namespace {

class Pelloractl : public BusFixture {};

// The objects in the lines of an output.
std::vector<QJsonObject> ObjectsIn(const QString& out) {
  std::vector<QJsonObject> objects;
  for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
    EXPECT_TRUE(document.isObject()) << line.toStdString() << error.errorString().toStdString();
    objects.push_back(document.object());
  }
  return objects;
}

TEST_F(Pelloractl, PassesUrlsInOrderAndPrintsTheirIds) {
  StartService();
  const Result result = Control({"add", "http://a/1", "ftp://b/ü"});
  EXPECT_EQ(result.code, 0) << result.err.toStdString();
  EXPECT_EQ(result.out, "1-7-x\n2-7-x\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(calls, (std::vector<std::string>{"add http://a/1", "add ftp://b/ü"}));
}

TEST_F(Pelloractl, ReportsWhyAUrlIsRefusedAndAddsTheOthers) {
  StartService();
  const Result result = Control({"add", "https://a/1", "http://a/2"});
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.out, "2-7-x\n");
  EXPECT_EQ(result.err, "pelloractl: https://a/1: Not this one.\n");
}

TEST_F(Pelloractl, PassesAllOptionsOfAnAdd) {
  StartService();
  const std::string cookies = data.Path("cookies");
  Put(cookies, "# Netscape\n.b.example\tTRUE\t/\tFALSE\t0\tn\tv\n");
  const Result result = Control({"add",
                                 "--output",
                                 "x.zip",
                                 "--folder",
                                 "sub/../there",
                                 "--user",
                                 "joe",
                                 "--password-stdin",
                                 "--checksum",
                                 std::string(32, 'a').c_str(),
                                 "--referer=http://b.example/page",
                                 "--cookies",
                                 QString::fromStdString(cookies),
                                 "--limit",
                                 "100",
                                 "--at",
                                 "2099-01-01 10:00",
                                 "--on-duplicate",
                                 "yes",
                                 "http://a.b.example/1"},
                                {}, "pass word\nmore");
  EXPECT_EQ(result.code, 0) << result.err.toStdString();
  ASSERT_EQ(requests.size(), 1U);
  const ScriptedAdd& wanted = requests[0];
  EXPECT_EQ(wanted.url, "http://a.b.example/1");
  EXPECT_EQ(wanted.name, "x.zip");
  EXPECT_EQ(wanted.folder, data.Path() + "/there");
  EXPECT_EQ(wanted.user, "joe");
  EXPECT_EQ(wanted.password, "pass word");
  EXPECT_EQ(wanted.checksum, std::string(32, 'a'));
  EXPECT_EQ(wanted.referrer, "http://b.example/page");
  EXPECT_EQ(wanted.cookies, "n=v");
  EXPECT_EQ(wanted.limit, 100);
  EXPECT_EQ(wanted.at, "2099-01-01 10:00");
  EXPECT_TRUE(wanted.duplicate);
  EXPECT_FALSE(wanted.later);
  EXPECT_FALSE(wanted.quiet);
}

TEST_F(Pelloractl, PassesNothingThatIsNotGiven) {
  StartService();
  EXPECT_EQ(Control({"add", "--later", "http://a/1"}).code, 0);
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_TRUE(requests[0].later);
  EXPECT_EQ(requests[0].folder + requests[0].name + requests[0].user + requests[0].password + requests[0].at, "");
  EXPECT_EQ(requests[0].limit, 0);
}

TEST_F(Pelloractl, ResolvesAPathAgainstTheCurrentFolder) {
  StartService();
  EXPECT_EQ(Control({"add", "-o", "./x.zip", "http://a/1"}).code, 0);
  EXPECT_EQ(Control({"add", "-o", "/d/../e/y.zip", "http://a/2"}).code, 0);
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[0].folder + " " + requests[0].name, data.Path() + " x.zip");
  EXPECT_EQ(requests[1].folder + " " + requests[1].name, "/e y.zip");
}

TEST_F(Pelloractl, ReadsAddressesFromAFileOrTheStandardInput) {
  StartService();
  const std::string file = data.Path("urls");
  Put(file, "# mine\nhttp://a/1\n\nhttp://a/2\r\n");
  EXPECT_EQ(Control({"add", "-i", QString::fromStdString(file), "http://a/0"}).code, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"add http://a/0", "add http://a/1", "add http://a/2"}));
  EXPECT_TRUE(requests.at(2).quiet);
  calls.clear();
  EXPECT_EQ(Control({"add", "--input=-"}, {}, "http://a/3\n").code, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"add http://a/3"}));
}

TEST_F(Pelloractl, SendsLocalMetalinksWhole) {
  StartService();
  const std::string document = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<metalink>\xE4</metalink>";
  const std::string named = data.Path("a b.Meta4");
  const std::string other = data.Path("download");
  const std::string none = data.Path("page.xml");
  Put(named, "anything");
  Put(other, document);
  Put(none, "<?xml version=\"1.0\"?><html/>");
  EXPECT_EQ(Control({"add", QString::fromStdString(named), "file://" + QString::fromStdString(other),
                     QString::fromStdString(none), "http://a/x.meta4"})
                .code,
            0);
  ASSERT_EQ(requests.size(), 4U);
  EXPECT_EQ(requests[0].url, named);
  EXPECT_EQ(requests[0].metalink, "anything");
  EXPECT_EQ(requests[1].metalink, document);
  EXPECT_EQ(requests[2].metalink, "");
  EXPECT_EQ(requests[3].metalink, "");
  requests.clear();
  EXPECT_EQ(Control({"add", "-i", QString::fromStdString(other)}).code, 0);
  EXPECT_EQ(Control({"add", "-i", "-"}, {}, document.c_str()).code, 0);
  ASSERT_EQ(requests.size(), 2U);
  for (const ScriptedAdd& wanted : requests) {
    EXPECT_EQ(wanted.metalink, document);
    EXPECT_TRUE(wanted.quiet);
  }
}

TEST_F(Pelloractl, PrintsTheIdsOfAMetalinksFiles) {
  StartService();
  ids = {"dx", "dy"};
  const std::string file = data.Path("x.meta4");
  Put(file, "<metalink/>");
  EXPECT_EQ(Control({"add", QString::fromStdString(file)}).out, "dx\ndy\n");
  const std::vector<QJsonObject> objects = ObjectsIn(Control({"add", "--json", QString::fromStdString(file)}).out);
  ASSERT_EQ(objects.size(), 2U);
  EXPECT_EQ(objects[1], (QJsonObject{{"url", QString::fromStdString(file)}, {"id", "dy"}}));
  const Result cookies =
      Control({"add", "--cookies", "-", QString::fromStdString(file)}, {}, "a.example\tFALSE\t/\tFALSE\t0\tn\tv\n");
  EXPECT_EQ(cookies.code, 2) << cookies.err.toStdString();
  EXPECT_EQ(Control({"add", "/nowhere/x.meta4"}).code, 2);
}

TEST_F(Pelloractl, WarnsOfAPasswordInAnArgumentAndRepeatsItNowhere) {
  StartService();
  const Result result = Control({"add", "--json", "https://joe:secret@a/1"});
  EXPECT_EQ(result.code, 1);
  EXPECT_TRUE(result.err.contains("warning: the process list shows the password")) << result.err.toStdString();
  EXPECT_FALSE((result.err + result.out).contains("secret"));
  const Result list = Control({"add", "-i", "-"}, {}, "http://joe:secret@a/1\n");
  EXPECT_EQ(list.code, 0);
  EXPECT_EQ(list.err, "");
}

TEST_F(Pelloractl, PrintsAnObjectForEachAddedUrl) {
  StartService();
  const Result result = Control({"add", "--json", "http://a/1", "https://a/2"});
  EXPECT_EQ(result.code, 1);
  const std::vector<QJsonObject> objects = ObjectsIn(result.out);
  ASSERT_EQ(objects.size(), 2U);
  EXPECT_EQ(objects[0], (QJsonObject{{"url", "http://a/1"}, {"id", "1-7-x"}}));
  EXPECT_EQ(objects[1], (QJsonObject{{"url", "https://a/2"}, {"reason", "Not this one."}}));
}

TEST_F(Pelloractl, ListsObjectsWhoseTextsAreEscaped) {
  StartService();
  rows = {Row(1, "a.zip", "active", 5'000'000'000), Row(2, "b.zip", "failed", 0)};
  rows[0].size = 9'007'199'254'740'993;  // no double has it
  rows[0].bytesPerSecond = 1.5;
  rows[0].silentSeconds = 3;
  rows[0].limit = 7;
  rows[1].name = QString::fromUtf8("\"\\ \n\t\x01 ü \u2028 \U0001F600");
  rows[1].size = 0;
  rows[1].reason = "Why.";
  const Result result = Control({"list", "--json"});
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out.count('\n'), 2);
  for (const QChar c : result.out) EXPECT_TRUE(c >= ' ' || c == '\n');
  const std::vector<QJsonObject> objects = ObjectsIn(result.out);
  ASSERT_EQ(objects.size(), 2U);
  EXPECT_EQ(objects[0]["id"], "1-7-x");
  EXPECT_EQ(objects[0]["index"], 1);
  EXPECT_EQ(objects[0]["size"].toInteger(), 9'007'199'254'740'993);
  EXPECT_EQ(objects[0]["received"].toInteger(), 5'000'000'000);
  EXPECT_EQ(objects[0]["speed"], 1.5);
  EXPECT_EQ(objects[0]["silent"], 3);
  EXPECT_EQ(objects[0]["limit"], 7);
  EXPECT_TRUE(objects[0]["reason"].isNull());
  EXPECT_EQ(objects[1]["name"].toString(), rows[1].name);
  EXPECT_EQ(objects[1]["reason"], "Why.");
  for (const char* const key : {"size", "path", "speed", "silent", "limit"}) {
    EXPECT_TRUE(objects[1].contains(key) && objects[1][key].isNull()) << key;
  }
}

TEST_F(Pelloractl, PrintsAnObjectForEachDownloadThatHasEnded) {
  StartService();
  rows = {Row(1, "a.zip", "finished", 1000), Row(2, "b.zip", "paused", 3)};
  const Result result = Control({"wait", "--json", "1-7-x", "2"});
  EXPECT_EQ(result.code, 1);
  const std::vector<QJsonObject> objects = ObjectsIn(result.out);
  ASSERT_EQ(objects.size(), 2U);
  EXPECT_EQ(objects[0]["outcome"], "finished");
  EXPECT_EQ(objects[0]["path"], "/d/a.zip");
  EXPECT_EQ(objects[0]["given"], "1-7-x");
  EXPECT_EQ(objects[1]["outcome"], "failed");
  EXPECT_EQ(objects[1]["reason"], "it is paused");
}

TEST_F(Pelloractl, SetsAndPrintsLimits) {
  StartService();
  rows = {Row(1, "a.zip", "active", 1)};
  EXPECT_EQ(Control({"limit"}).out, "off\n");
  EXPECT_EQ(Control({"limit", "250"}).code, 0);
  EXPECT_EQ(Control({"limit"}).out, "250\n");
  EXPECT_EQ(Control({"limit", "1-7-x", "20"}).code, 0);
  EXPECT_EQ(Control({"limit", "http://host/a.zip", "off"}).code, 0);
  EXPECT_EQ(Control({"limit", "off"}).code, 0);
  EXPECT_EQ(Control({"limit", "1-8-x", "20"}).code, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"limit 250 ", "limit 20 1-7-x", "limit 0 1-7-x", "limit 0 "}));
}

TEST_F(Pelloractl, ShowsTheMainWindowOrThatOfADownload) {
  StartService();
  rows = {Row(1, "a.zip", "active", 1), Row(2, "b.zip", "paused", 1)};
  EXPECT_EQ(Control({"open"}).code, 0);
  EXPECT_EQ(Control({"open", "http://host/a.zip"}).code, 0);
  const Result refused = Control({"open", "2-7-x"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err, "pelloractl: 2-7-x: It is not running.\n");
  EXPECT_EQ(calls, (std::vector<std::string>{"show ", "show 1-7-x", "show 2-7-x"}));
}

TEST_F(Pelloractl, PausesAllAndResumesSome) {
  StartService();
  rows = {Row(1, "a.zip", "paused", 1), Row(3, "c.zip", "paused", 1)};
  EXPECT_EQ(Control({"pause", "--all"}).code, 0);
  EXPECT_EQ(Control({"resume", "3-7-x", "http://host/a.zip"}).code, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"pause all", "resume 3-7-x", "resume 1-7-x"}));
}

TEST_F(Pelloractl, PausesAndRemovesByIdOrUrlAndNotByIndex) {
  StartService();
  rows = {Row(1, "a.zip", "active", 1), Row(2, "b.zip", "queued", 0)};
  EXPECT_EQ(Control({"pause", "1-7-x", "http://host/a.zip"}).code, 0);
  EXPECT_EQ(Control({"remove", "http://host/a.zip"}).code, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"pause 1-7-x", "pause 1-7-x", "remove 1-7-x"}));
  calls.clear();
  const Result refused = Control({"pause", "2-7-x", "1", "1-8-x"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err,
            "pelloractl: 2-7-x: It is not running.\n"
            "pelloractl: 1: No listed download has this id or URL.\n"
            "pelloractl: 1-8-x: No listed download has this id or URL.\n");
  EXPECT_EQ(calls, (std::vector<std::string>{"pause 2-7-x"}));
}

TEST_F(Pelloractl, QuitsAndReturnsWhenTheBusNameIsGone) {
  StartService();
  const Result result = Control({"quit"});
  EXPECT_EQ(result.code, 0) << result.err.toStdString();
  EXPECT_EQ(calls, (std::vector<std::string>{"quit"}));
  EXPECT_EQ(Control({"quit"}).code, 3);
}

TEST_F(Pelloractl, ResumesOnRequest) {
  StartService();
  EXPECT_EQ(Control({"resume"}).code, 0);
  ASSERT_TRUE(RunUntil([&] { return calls.size() == 1; }));
  EXPECT_EQ(calls, (std::vector<std::string>{"resume"}));
}

TEST_F(Pelloractl, ListsEachRecordOnOneLine) {
  StartService();
  rows = {Row(1, "a.zip", "active", 420), Row(3, "b.zip", "finished", 1000)};
  const Result result = Control({"list"});
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out,
            "1\tactive\t42.0%\t420\t1000\thttp://host/a.zip\t\t1-7-x\t\n"
            "3\tfinished\t100.0%\t1000\t1000\thttp://host/b.zip\t/d/b.zip\t3-7-x\t\n");
}

TEST_F(Pelloractl, ListsHowLongAServerHasBeenSilentAfterTenSeconds) {
  StartService();
  rows = {Row(1, "a.zip", "active", 420), Row(2, "b.zip", "active", 420)};
  rows[0].silentSeconds = 9;
  rows[1].silentSeconds = 3600;
  const QStringList lines = Control({"list"}).out.split('\n');
  EXPECT_EQ(lines.at(0).section('\t', 7), "1-7-x\t");
  EXPECT_EQ(lines.at(1).section('\t', 7), "2-7-x\tno byte for 3600 s");
}

TEST_F(Pelloractl, ListsWholeFiguresAndTheReasonLastWhereThereIsOne) {
  StartService();
  rows = {Row(1, "a.zip", "failed", 5'000'000'000), Row(2, "b.zip", "active", 420)};
  rows[0].size = 6'000'000'000;
  rows[0].reason = "The server does not\thave this file.";
  rows[1].bytesPerSecond = 1e9;
  const QStringList lines = Control({"list"}).out.split('\n');
  EXPECT_EQ(lines.at(0).section('\t', 3, 4), "5000000000\t6000000000");
  EXPECT_EQ(lines.at(0).section('\t', 7), QString::fromUtf8("1-7-x\t\tThe server does not\uFFFDhave this file."));
  EXPECT_EQ(lines.at(1).section('\t', 7), "2-7-x\t");
}

TEST_F(Pelloractl, FindsAnAddressOfTheWebEngineByThatWithItsPassword) {
  StartService();
  rows = {Row(1, "a.zip", "active", 1)};
  rows[0].url = "https://joe@host/a.zip";
  EXPECT_EQ(Control({"pause", "https://joe:secret@host/a.zip"}).code, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"pause 1-7-x"}));
}

TEST_F(Pelloractl, WaitsUntilAllAreFinishedAndPrintsTheirPaths) {
  StartService();
  rows = {Row(1, "a.zip", "active", 10), Row(2, "b.zip", "queued", 0)};
  const Result result = Control({"wait"}, [&] {
    EXPECT_EQ(rows.size(), 2);
    rows = {Row(1, "a.zip", "finished", 1000), Row(2, "b.zip", "finished", 1000)};
  });
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out, "a.zip: finished, /d/a.zip\nb.zip: finished, /d/b.zip\n");
}

TEST_F(Pelloractl, ShowsNoProgressWhereThereIsNoTerminal) {
  StartService();
  rows = {Row(1, "a.zip", "active", 10)};
  const Result result = Control({"wait", "--progress"}, [&] { rows = {Row(1, "a.zip", "finished", 1000)}; });
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out, "a.zip: finished, /d/a.zip\n");
}

TEST_F(Pelloractl, ReportsADownloadThatDisappears) {
  StartService();
  rows = {Row(1, "a.zip", "active", 10)};
  const Result result = Control({"wait", "1"}, [&] { rows.clear(); });
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.out, "a.zip: not finished, it is no longer in the list\n");
}

TEST_F(Pelloractl, StopsWaitingAtItsTimeLimit) {
  StartService();
  rows = {Row(1, "a.zip", "active", 10)};
  const Result result = Control({"wait", "--timeout", "0.3"});
  EXPECT_EQ(result.code, 4);
  EXPECT_EQ(result.out, "a.zip: not finished, timed out\n");
}

TEST_F(Pelloractl, ReportsThatTheProgramIsNotRunning) {
  const Result list = Control({"list"});
  EXPECT_EQ(list.code, 3);
  EXPECT_EQ(list.err, "pelloractl: Pellora is not running.\n");
  const Result add = Control({"add", "http://a/1"});
  EXPECT_EQ(add.code, 3);
  EXPECT_TRUE(add.err.contains("not running")) << add.err.toStdString();
}

TEST_F(Pelloractl, RefusesWrongArguments) {
  const std::vector<QStringList> wrong{{},
                                       {"fetch"},
                                       {"add"},
                                       {"add", "-x"},
                                       {"add", "--user", "a:b", "http://a/1"},
                                       {"add", "--limit", "fast", "http://a/1"},
                                       {"add", "--limit"},
                                       {"add", "--later=1", "http://a/1"},
                                       {"add", "--later", "--later", "http://a/1"},
                                       {"add", "--later", "--at", "2099-01-01 10:00", "http://a/1"},
                                       {"add", "--on-duplicate", "ask", "http://a/1"},
                                       {"add", "--output", "x", "http://a/1", "http://a/2"},
                                       {"add", "--checksum", "x", "http://a/1", "http://a/2"},
                                       {"add", "--output", "a/", "http://a/1"},
                                       {"add", "--output", "a/b", "--folder", "c", "http://a/1"},
                                       {"add", "--cookies", "/nowhere", "http://a/1"},
                                       {"add", "-i", "/nowhere"},
                                       {"add", "-i", "-", "--password-stdin"},
                                       {"add", "-i", "-"},
                                       {"add", "--password-stdin", "http://a/1"},
                                       {"list", "1"},
                                       {"pause"},
                                       {"pause", "--all", "1"},
                                       {"remove"},
                                       {"pause", "-a"},
                                       {"limit", "fast"},
                                       {"limit", "1", "2", "3"},
                                       {"open", "1", "2"},
                                       {"quit", "1"},
                                       {"zip"},
                                       {"zip", "show", "http://a/1.zip"},
                                       {"zip", "list"},
                                       {"zip", "list", "http://a/1.zip", "x"},
                                       {"zip", "list", "--to", "/tmp", "http://a/1.zip"},
                                       {"zip", "list", "--archive-password-stdin", "http://a/1.zip"},
                                       {"zip", "list", "--password-stdin", "http://a/1.zip"},
                                       {"zip", "get", "http://a/1.zip", "x"},
                                       {"zip", "get", "--to", "/tmp", "http://a/1.zip"},
                                       {"zip", "get", "--to", "/tmp", "--existing", "ask", "http://a/1.zip", "x"},
                                       {"zip", "get", "--to", "/tmp", "--user", "a:b", "http://a/1.zip", "x"},
                                       {"wait", "--progress", "--json"},
                                       {"wait", "--fast"},
                                       {"wait", "--timeout", "soon"}};
  for (const QStringList& arguments : wrong) {
    EXPECT_EQ(Control(arguments).code, 2) << arguments.join(' ').toStdString();
  }
}

TEST_F(Pelloractl, RefusesAPasswordAsAnArgumentAndSaysWhy) {
  for (const QStringList& arguments : {QStringList{"add", "--password", "secret", "http://a/1"},
                                       QStringList{"add", "--password=secret", "http://a/1"}}) {
    const Result result = Control(arguments);
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.err,
              "pelloractl: there is no --password: the process list shows arguments; use --password-stdin\n");
  }
}

TEST_F(Pelloractl, RefusesThePasswordOfAnArchiveAsAnArgument) {
  const Result result = Control({"zip", "get", "--to", "/tmp", "--archive-password", "secret", "http://a/1.zip", "x"});
  EXPECT_EQ(result.code, 2);
  EXPECT_EQ(result.err,
            "pelloractl: there is no --archive-password: the process list shows arguments; use "
            "--archive-password-stdin\n");
}

TEST_F(Pelloractl, ListsTheEntriesOfAnArchive) {
  StartService();
  archive.entries = {{"d/", 0, 0, 0, ""}, {"d/a\tb", 10, 7, 44'197.5, "encrypted"}};
  const Result plain = Control({"zip", "list", "http://a/1.zip"});
  EXPECT_EQ(plain.code, 0) << plain.err.toStdString();
  EXPECT_EQ(
      plain.out,
      QString("d/\t0\t0\t\t\nd/a%1b\t10\t7\t2021-01-01 12:00:00\tencrypted\n").arg(QChar(QChar::ReplacementCharacter)));
  const std::vector<QJsonObject> objects = ObjectsIn(Control({"zip", "list", "--json", "http://a/1.zip"}).out);
  ASSERT_EQ(objects.size(), 2U);
  EXPECT_TRUE(objects[0]["time"].isNull());
  EXPECT_TRUE(objects[0]["remark"].isNull());
  EXPECT_EQ(
      objects[1],
      (QJsonObject{
          {"name", "d/a\tb"}, {"size", 10}, {"packed", 7}, {"time", "2021-01-01 12:00:00"}, {"remark", "encrypted"}}));
  archive = {{}, "It is no ZIP archive."};
  const Result refused = Control({"zip", "list", "http://joe:pass@a/1.zip"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_TRUE(refused.err.contains("warning: the process list shows the password")) << refused.err.toStdString();
  EXPECT_TRUE(refused.err.endsWith("a/1.zip: It is no ZIP archive.\n")) << refused.err.toStdString();
  EXPECT_FALSE(refused.err.contains("pass@"));
}

TEST_F(Pelloractl, PassesAllOptionsForFilesInAnArchive) {
  StartService();
  const Result result = Control({"zip", "get", "http://a/1.zip", "docs/*.pdf", "x y", "--to", "sub/../there",
                                 "--existing=keep", "--user", "joe", "--password-stdin", "--archive-password-stdin"},
                                {}, "login's\narchive's\n");
  EXPECT_EQ(result.code, 0) << result.err.toStdString();
  EXPECT_EQ(result.out, "5-7-x\n");
  ASSERT_EQ(orders.size(), 1U);
  const ArchiveOrder& order = orders[0];
  EXPECT_EQ(order.url, "http://a/1.zip");
  EXPECT_EQ(order.patterns, (std::vector<std::string>{"docs/*.pdf", "x y"}));
  EXPECT_EQ(order.folder, data.Path() + "/there");
  EXPECT_EQ(order.existing, "keep");
  EXPECT_EQ(order.user, "joe");
  EXPECT_EQ(order.password, "login's");
  EXPECT_EQ(order.archivePassword, "archive's");
  EXPECT_FALSE(order.quiet);
}

TEST_F(Pelloractl, SaysWhyNothingIsFetchedFromAnArchive) {
  StartService();
  archive.reason = "No file in the archive has such a name.";
  const Result plain = Control({"zip", "get", "--to", "/", "http://a/1.zip", "x"});
  EXPECT_EQ(plain.code, 1);
  EXPECT_EQ(plain.out, "");
  EXPECT_EQ(plain.err, "pelloractl: http://a/1.zip: No file in the archive has such a name.\n");
  const std::vector<QJsonObject> objects =
      ObjectsIn(Control({"zip", "get", "--json", "--to", "/", "http://a/1.zip", "x"}).out);
  ASSERT_EQ(objects.size(), 1U);
  EXPECT_EQ(objects[0], (QJsonObject{{"url", "http://a/1.zip"}, {"reason", QString::fromStdString(archive.reason)}}));
}

TEST_F(Pelloractl, EveryCommandHasItsHelp) {
  const Result all = Control({"--help"});
  EXPECT_EQ(all.code, 0);
  for (const QString command : {"add", "list", "wait", "pause", "resume", "remove", "limit", "open", "zip", "quit"}) {
    const Result help = Control({command, "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: pelloractl " + command)) << help.out.toStdString();
    EXPECT_TRUE(all.out.contains("\n  " + command + " ")) << command.toStdString();
  }
  for (const char* const code : {"  0  ", "  1  ", "  2  ", "  3  ", "  4  "}) EXPECT_TRUE(all.out.contains(code));
}

}  // namespace
}  // namespace pellora
