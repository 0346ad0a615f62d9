// What each way into the list takes, by the setting.
#include "WebFixture.h"
#include "capture/DownloadBasket.h"

namespace pellora {
namespace {

constexpr const char* kUrl = "https://joe:secret@h.example/d/a.zip";
constexpr const char* kListed = "https://joe@h.example/d/a.zip";

class DroppedText final : public DataObject {
 public:
  DroppedText(int format, std::string text) : format_(format), text_(std::move(text)) {}
  bool GetFormat(int format) const override { return format == format_; }
  std::string GetData(int) const override { return text_; }

 private:
  int format_;
  std::string text_;
};

class Doors : public WebFixture {
 protected:
  explicit Doors(std::int32_t setting) : WebFixture(setting) {}

  void AddByDialog(const std::string& url) {
    Do([&] { window().RunAction(MainWindow::kAdd); });
    Do([&] {
      window().form1->Text1.SetByUser(url);
      window().form1->Command1.Click();
    });
  }
  int Drop(int format, const std::string& text) {
    int effect = kDropNone;
    Do([&] { effect = app->basket().OLEDragDrop(DroppedText(format, text), kDropNone); });
    return effect;
  }
  void Copy(const std::string& text) {
    sim.clipboard().text = text;
    sim.RunFor(500);
  }
  bool Asked() { return window().wantDown->Visible(); }
  // The password is nowhere but in its own field.
  void ExpectListed(const std::string& url = kListed) {
    ASSERT_EQ(program().DownloadCount, 1);
    EXPECT_EQ(Rec(1).URL, url);
    EXPECT_EQ(Rec(1).UserName, "joe");
    EXPECT_EQ(Rec(1).Password, "secret");
    EXPECT_EQ(Rec(1).Host, "h.example");
  }
};

class DoorsOff : public Doors {
 protected:
  DoorsOff() : Doors(kWebEngineOff) {}
};
class DoorsNew : public Doors {
 protected:
  DoorsNew() : Doors(kWebEngineNewSchemes) {}
};
class DoorsAll : public Doors {
 protected:
  DoorsAll() : Doors(kWebEngineAll) {}
};

TEST_F(DoorsOff, TakeNoNewScheme) {
  Start();
  AddByDialog(kUrl);
  EXPECT_EQ(sim.dialogs().OpenCount(), 0U);
  EXPECT_EQ(Drop(kTextFormat, kUrl), kDropNone);
  EXPECT_EQ(Drop(kLinksFormat, kUrl), kDropNone);
  Copy(kUrl);
  EXPECT_FALSE(Asked());
  EXPECT_EQ(AddFromScript(kUrl).at(0).reason,
            "It is no address that Pellora takes: http:// or ftp://, a host, and a path, as in http://host/file.");
  Add(kUrl);
  EXPECT_EQ(Box(), Text(400));
  EXPECT_EQ(program().DownloadCount, 0);
}

TEST_F(DoorsNew, TakeANewSchemeFromTheBusAndStartIt) {
  Start();
  Add(kUrl);
  ExpectListed();
  ASSERT_NE(EngineOf(1), nullptr);
  EXPECT_EQ(EngineOf(1)->starts, 1);
  EXPECT_TRUE(Rec(1).Active);
}

TEST_F(DoorsNew, TakeANewSchemeFromTheDialog) {
  Start();
  AddByDialog(kUrl);
  ExpectListed();
}

TEST_F(DoorsNew, OfferACopiedNewSchemeInTheDialog) {
  sim.settings().values[{"Pellora", "CheckClipboard"}] = "False";
  Start();
  sim.clipboard().text = "https://h.example/page";
  Do([&] { window().RunAction(MainWindow::kAdd); });
  EXPECT_EQ(window().form1->Text1.Text(), "https://h.example/page");
}

TEST_F(DoorsNew, TakeANewSchemeFromTheBasketForLater) {
  Start();
  EXPECT_EQ(Drop(kTextFormat, kUrl), kDropCopy);
  ExpectListed();
  EXPECT_EQ(EngineOf(1), nullptr);
  EXPECT_EQ(Drop(kLinksFormat, "sftp://h.example/b\r\n"), kDropCopy);
  sim.RunFor(10);
  EXPECT_EQ(program().DownloadCount, 2);
}

TEST_F(DoorsNew, TakeANewSchemeFromScriptsAndRefuseIsAgainWithAnotherPassword) {
  Start();
  EXPECT_EQ(AddFromScript(kUrl).at(0).reason, "");
  ExpectListed();
  EXPECT_EQ(AddFromScript("https://joe:other@h.example/d/a.zip").at(0).reason, "It is in the list already.");
  EXPECT_EQ(
      AddFromScript("https:///a").at(0).reason,
      "It is no address that Pellora takes: http://, https://, ftps://, sftp:// or ftp://, a host, and a path, as "
      "in http://host/file.");
}

TEST_F(DoorsNew, AskAboutACopiedFileWithoutShowingItsPassword) {
  Start();
  Copy(kUrl);
  ASSERT_TRUE(Asked());
  EXPECT_EQ(window().wantDown->Label2.Caption(), kListed);
  Do([&] { window().wantDown->Command1.Click(); });
  ExpectListed();
  Copy("words");
  Copy("https://joe:other@h.example/d/a.zip");
  EXPECT_FALSE(Asked());
}

TEST_F(DoorsNew, DoNotAskAboutACopiedPage) {
  Start();
  for (const char* text : {"https://h.example/", "https://h.example/page", "https://h.example/x.php"}) {
    Copy(text);
    EXPECT_FALSE(Asked()) << text;
  }
}

TEST_F(DoorsNew, RefuseWhatTheNewParserRefuses) {
  Start();
  Add("https://h.example:99999/a.zip");
  EXPECT_EQ(Box(), Text(809));
  EXPECT_EQ(program().DownloadCount, 0);
}

TEST_F(DoorsNew, AskAboutAListedAddressWithAnotherPasswordAndEndItsTransferOnYes) {
  Start();
  Add(kUrl);
  const std::shared_ptr<FakeEngine> former = engines.at(0);
  Add("https://joe:other@h.example/d/a.zip");
  ASSERT_EQ(Box(), Text(403));
  Answer(kAnswerYes);
  EXPECT_TRUE(former->retired);
  ASSERT_EQ(program().DownloadCount, 1);
  EXPECT_EQ(Rec(1).Password, "other");
  ASSERT_EQ(engines.size(), 2U);
  EXPECT_EQ(EngineOf(1), engines[1].get());
}

TEST_F(DoorsNew, SuggestTheNameOfThePathWhereTheUserChoosesIt) {
  sim.settings().values[{"Pellora", "SaveAs"}] = "True";
  Start();
  Add("https://h.example/d/b%20c.zip?x=1");
  ASSERT_EQ(sim.dialogs().Saves().size(), 1U);
  EXPECT_EQ(sim.dialogs().Saves()[0].proposal, "b c.zip");
}

TEST_F(DoorsNew, LeaveHttpAndFtpToTheClassicEngineAsTheyAre) {
  Start();
  Add("ftp://joe:secret@h.example/d/a.zip");
  ExpectListed("ftp://joe:secret@h.example/d/a.zip");
  EXPECT_TRUE(engines.empty());
  Add("http://h.example");
  EXPECT_EQ(Box(), Text(400));
}

TEST_F(DoorsAll, AskTheNewParserAlone) {
  Start();
  Add("ftp://joe:secret@h.example/d/a.zip");
  ExpectListed("ftp://joe@h.example/d/a.zip");
  EXPECT_NE(EngineOf(1), nullptr);
  Add("http://h.example");
  EXPECT_EQ(Box(), "");
  EXPECT_EQ(program().DownloadCount, 2);
  EXPECT_NE(EngineOf(2), nullptr);
  Add("http://h.example/a\tb");
  EXPECT_EQ(Box(), Text(809));
}

TEST_F(DoorsAll, ShowNoPasswordOfACopiedAddress) {
  Start();
  Copy("ftp://joe:secret@h.example/d/a.zip");
  ASSERT_TRUE(Asked());
  EXPECT_EQ(window().wantDown->Label2.Caption(), "ftp://joe@h.example/d/a.zip");
}

}  // namespace
}  // namespace pellora
