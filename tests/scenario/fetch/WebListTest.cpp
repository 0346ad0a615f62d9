// What list and journal keep of the web engine's downloads.
#include <gtest/gtest.h>

#include "WebApp.h"
#include "core/WebTexts.h"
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

TEST_F(WebList, KeepsTheClassicEnginesPassword) {
  SimHttpServer classic(sim.network(), "c.example", 80);
  classic.File("/a.bin", SimContent::Generated(4'000'000, 3));
  Start();
  Add("http://c.example/a.bin");
  Record().Password = "geheim";
  sim.RunFor(6000);
  EXPECT_NE(sim.disk().Get(kListFile).find("geheim"), std::string::npos);
}

}  // namespace
}  // namespace pellora
