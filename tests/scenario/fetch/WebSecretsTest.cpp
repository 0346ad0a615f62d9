// What is stored of a login.
#include "WebRig.h"
#include "core/ListFile.h"

namespace pellora {
namespace {

bool ListNames(WebRig& rig, const std::string& text) {
  SaveList(rig.program);
  return rig.sim.disk().Get(ListPath(rig.program)).find(text) != std::string::npos;
}

TEST(WebSecrets, ListKeepsNoPasswordOfTheWebEngine) {
  WebRig rig;
  SimHttpServer origin(rig.sim.network(), "o.example", 443);
  origin.File("/a.bin", SimContent::Generated(1'000'000, 7));
  origin.Traits("/a.bin").login = "joe:s3cret";
  rig.Start("https://joe:s3cret@o.example/a.bin");
  EXPECT_FALSE(ListNames(rig, "s3cret"));
  EXPECT_TRUE(ListNames(rig, "joe"));
  EXPECT_EQ(rig.Record().Password, "s3cret") << "of this run";
  ASSERT_TRUE(rig.RunUntilFinished());
  EXPECT_FALSE(ListNames(rig, "s3cret"));
  EXPECT_EQ(rig.sim.disk().Get("/prog/Pellora.fetch").find("s3cret"), std::string::npos);
}

TEST(WebSecrets, ListKeepsPasswordsOfTheClassicEngine) {
  WebRig rig;
  rig.program.ResizeDownloads(1);
  rig.Record().InUse = rig.Record().Valid = true;
  rig.Record().URL = "ftp://joe@o.example/a.bin";
  rig.Record().Password = "s3cret";
  EXPECT_TRUE(ListNames(rig, "s3cret"));
  rig.program.settings.WebEngine = 2;
  EXPECT_FALSE(ListNames(rig, "s3cret"));
}

}  // namespace
}  // namespace pellora
