#include "Life.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>

#include "capture/DownloadBasket.h"
#include "capture/PelloraCatcher.h"
#include "core/Stop.h"
#include "lang/Options.h"
#include "transfer/TransferWindow.h"

namespace pellora {

namespace {

constexpr int kHonestFiles = 6;
constexpr int kMoodyFiles = 6;
constexpr int kFtpFiles = 6;
constexpr int kRedirected = 2;
constexpr const char* kList = "/prog/Pellora.dat";

std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace

Life::Life(std::uint64_t seed) : seed_(seed), random_(seed), tick_(static_cast<std::uint32_t>(random_.Next())) {
  MakeServers();
  const auto set = [this](const char* key, const std::string& value) { settings_.values[{"Pellora", key}] = value; };
  set("MaxSegments", std::to_string(random_.Between(1, 8)));
  set("MaxSimulDownlads", std::to_string(random_.Between(1, 4)));
  set("Schedule", "True");
  set("ScheduleOption", std::to_string(random_.Below(2)));
  set("ScheduleHour", "10:00");
  set("SaveAs", random_.Below(4) == 0 ? "True" : "False");
}

Life::~Life() {
  if (Running()) EndSession();
}

std::uint64_t Life::Random(std::uint64_t below) { return random_.Below(below); }

void Life::MakeServers() {
  const auto add = [this](const std::string& name) {
    const std::uint64_t sizes[] = {1 + Random(9999), 10000 + Random(90000), 100000 + Random(400000)};
    files_.push_back(SimContent::Generated(sizes[Random(3)], 1 + Random(1000)));
    names_.push_back(name);
    return files_.back();
  };
  const auto file = [&](SimHttpServer& server, const std::string& name) { server.File("/" + name, add(name)); };
  for (int i = 0; i < kFtpFiles; ++i) add("p" + std::to_string(i) + ".bin");
  for (int i = 0; i < kHonestFiles; ++i) file(honest_, "f" + std::to_string(i) + ".bin");
  for (int i = 0; i < kMoodyFiles; ++i) file(moody_, "m" + std::to_string(i) + ".bin");
  for (int i = 0; i < kRedirected; ++i) {
    const std::string name = "g" + std::to_string(i) + ".bin";
    file(honest_, name);
    honest_.Redirect("/r" + std::to_string(i), "http://honest.example/" + name);
  }
  honest_.Page("/gone", 404, "text/plain", "no");
  honest_.Page("/page", 200, "text/html", "<html></html>");
}

// Faults that an honest server may have. An error reply to a segment is none of them: its text would go
// into the file, as it does for every server that refuses a range.
void Life::ChooseFaults() {
  moody_.NoFaults();
  for (int connection = 1; connection <= 200; ++connection) {
    HttpFault fault;
    fault.wire.bytesPerSecond = 20000 + Random(400000);
    switch (Random(8)) {
      case 0:
        fault.wire.refuse = true;
        break;
      case 1:
        fault.wire.hangBeforeAccept = true;
        break;
      case 2:
        fault.wire.hangAfterAccept = true;
        break;
      case 3:
        fault.dropInBody = Random(20000);
        break;
      case 4:
        fault.hangInBody = Random(20000);
        break;
      default:
        break;
    }
    moody_.OnConnection(moody_.Connections() + connection, fault);
  }
  HttpFault slow;
  slow.wire.bytesPerSecond = 50000 + Random(500000);
  slow.wire.latency = static_cast<std::uint32_t>(Random(150));
  honest_.Always(slow);
}

// What a control connection, or the data connection that belongs to it, may suffer.
FtpFault Life::RandomFtpFault() {
  FtpFault fault;
  fault.dataWire.bytesPerSecond = 20000 + Random(400000);
  if (Random(3) == 0) fault.say["CWD"] = "250-Rules\r\n250 there\r\n";
  switch (Random(16)) {
    case 0:
      fault.wire.refuse = true;
      break;
    case 1:
      fault.wire.hangBeforeAccept = true;
      break;
    case 2:
      fault.wire.hangAfterAccept = true;
      break;
    case 3:
      fault.greeting.clear();
      break;
    case 4:
      fault.wire.dropAfter = 1 + Random(250);
      break;
    case 5:
      fault.wire.splitAt = {1 + Random(250)};
      break;
    case 6:
      fault.refuseData = static_cast<int>(1 + Random(20));
      break;
    case 7:
      fault.endDataAfter = Random(20000);
      break;
    case 8:
      fault.dataWire.hangAfter = Random(20000);
      break;
    case 9:
      fault.refuse["PASS"] = Random(2) == 0 ? "421 no\r\n" : "530 no\r\n";
      break;
    default:
      break;
  }
  return fault;
}

void Life::ServeFtp() {
  ftp_ = std::make_unique<SimFtpServer>(sim_->network(), "ftp.example");
  ftp_->User("joe", "word");
  ftp_->loginDirectory = "/home";
  for (int i = 0; i < kFtpFiles; ++i) {
    ftp_->File("/home/pub/" + names_[static_cast<std::size_t>(i)], files_[static_cast<std::size_t>(i)]);
  }
  for (int connection = 1; connection <= 200; ++connection) ftp_->OnConnection(connection, RandomFtpFault());
  ftp_->limitAt = static_cast<FtpLimit>(Random(3));
  ftp_->limitReply = Random(2) == 0 ? "421 full\r\n" : "530 full\r\n";
  ftp_->lingering = Random(2) == 0 ? 0 : static_cast<std::uint32_t>(Random(3000));
  if (Random(2) == 0) ftp_->mostLogins = static_cast<int>(2 + Random(6));
}

void Life::Begin() {
  sim_ = std::make_unique<SimPlatform>(
      SimOptions{.seed = random_.Next(), .startTick = tick_, .startSerial = serial_, .disk = std::move(disk_)});
  sim_->settings().values = settings_.values;
  if (!sim_->disk().Has("/prog/english.txt")) {
    sim_->disk().Put("/prog/english.txt", SimContent(FileText(PELLORA_LANGUAGES "/english.txt")));
    sim_->disk().MakeFolder("/home/u/saved");
  }
  sim_->network().Serve("honest.example", 80, honest_);
  sim_->network().Serve("moody.example", 80, moody_);
  ServeFtp();
  ChooseFaults();
  sim_->dialogs().AutoSave([this](const SaveRequest& request) -> std::optional<std::string> {
    if (Random(4) == 0) return std::nullopt;
    return "/home/u/saved/" + request.proposal;
  });
  app_ = std::make_unique<App>(sim_->platform());
  sim_->Do([this] { app_->Start(); });
  sim_->RunFor(10);
}

void Life::EndSession() {
  serial_ += (sim_->Elapsed() + static_cast<double>(Random(3'600'000))) / 86'400'000;
  tick_ += static_cast<std::uint32_t>(sim_->Elapsed());
  sim_->DropProgram();
  app_.reset();
  disk_ = sim_->disk().TakeState();
  ftp_.reset();
  sim_.reset();
}

void Life::Quit() {
  sim_->Do([this] { app_->SaveAndQuit(); });
  EndSession();
}

void Life::Kill() {
  sim_->disk().CutNow();
  sim_->RunFor(1);
  EndSession();
}

void Life::LiveFor(std::uint64_t milliseconds) {
  const double end = sim_->Elapsed() + static_cast<double>(milliseconds);
  while (Running() && sim_->Elapsed() < end) {
    sim_->RunFor(100 + Random(15000));
    if (sim_->Ended()) {  // the user quit
      EndSession();
      return;
    }
    Act();
  }
}

void Life::Act() {
  if (sim_->dialogs().Standing() > 0 && Random(3) != 0) return ActOnQuestion();
  if (Random(app_->mainWindow().optionsWindow->Visible() ? 4 : 30) == 0) return ActOnOptions();
  switch (Random(7)) {
    case 0:
      return CopyUrl();
    case 1:
    case 2: {
      ++added_;
      const std::string url = RandomUrl();
      return sim_->Do([&] { app_->MenuURL(url, "", ""); });
    }
    case 3:
      return ActOnWindow();
    case 4:
      return ActOutside();
    default:
      return ActOnList();
  }
}

// A text as another program drags it.
class DraggedText final : public DataObject {
 public:
  explicit DraggedText(std::string text) : text_(std::move(text)) {}
  bool GetFormat(int format) const override { return format == kTextFormat; }
  std::string GetData(int) const override { return text_; }

 private:
  std::string text_;
};

// The tray and the drop basket.
void Life::ActOutside() {
  PelloraCatcher& catcher = app_->catcher();
  DownloadBasket& basket = app_->basket();
  float x = 0;
  float y = 0;
  sim_->Do([&] {
    switch (Random(9)) {
      case 0:
        return app_->mainWindow().sdb.Click();
      case 1:
        return app_->mainWindow().Command5.Click();
      case 2:
        return catcher.closebasket.Click();
      case 3:
        return catcher.openwin.Click();
      case 4:
        return catcher.pauseall.Click();
      case 5:
        return catcher.resumeall.Click();
      case 6:
        return Random(20) == 0 ? catcher.exitmenu.Click() : basket.MouseUp(kRightButton, 3, 3);
      case 7:
        basket.MouseDown(kLeftButton, 5, 5);
        x = static_cast<float>(Random(3000)) - 1500;
        y = static_cast<float>(Random(3000)) - 1500;
        return basket.MouseMove(kLeftButton, x, y);
      default:
        ++added_;
        (void)basket.OLEDragDrop(DraggedText(RandomUrl()), kDropNone);
    }
  });
}

std::string Life::RandomUrl() {
  switch (Random(15)) {
    case 12:
    case 13:
      return "ftp://ftp.example/pub/p" + std::to_string(Random(kFtpFiles)) + ".bin";
    case 14:
      return "ftp://joe:word@ftp.example:21/pub/p" + std::to_string(Random(kFtpFiles)) + ".bin";
    case 0:
      return "http://honest.example/gone";
    case 1:
      return "http://honest.example/page";
    case 2:
      return "http://nobody.example/x.bin";
    case 3:
    case 4:
      return "http://honest.example/r" + std::to_string(Random(kRedirected));
    case 5:
    case 6:
    case 7:
      return "http://moody.example/m" + std::to_string(Random(kMoodyFiles)) + ".bin";
    default:
      return "http://honest.example/f" + std::to_string(Random(kHonestFiles)) + ".bin";
  }
}

void Life::CopyUrl() { sim_->clipboard().text = RandomUrl(); }

void Life::ActOnQuestion() {
  const BoxRequest& box = sim_->dialogs().Next();
  const bool yesNo = (box.style & kYesNo) != 0;
  const int answer = !yesNo ? kAnswerOk : Random(3) == 0 ? kAnswerNo : kAnswerYes;
  sim_->dialogs().AnswerNext(answer);
}

void Life::ActOnList() {
  MainWindow& window = app_->mainWindow();
  ListView& list = Random(4) == 0 ? window.ListView2 : window.ListView1;
  if (!list.Rows().empty()) {
    const std::size_t row = Random(list.Rows().size());
    sim_->Do([&] { list.SelectByUser({row}); });
  }
  sim_->Do([&] {
    switch (Random(12)) {
      case 0:
        return window.RunAction(MainWindow::kDelete);
      case 1:
      case 2:
        return window.RunAction(MainWindow::kPause);
      case 3:
        return window.RunAction(MainWindow::kPauseAll);
      case 4:
      case 5:
        return window.RunAction(MainWindow::kResumeAll);
      case 6:
        return list.DoubleClick();
      case 7:
        list.RightClick();
        return window.shedulded.Click();
      case 8:
        return list.PressDelete();
      case 9:
        return Random(2) == 0 ? window.sdw.Click() : ActOnPane(window);
      case 10:
        return Random(10) == 0 ? window.RunAction(MainWindow::kResetList) : list.Click();
      default:
        return Random(10) == 0 ? window.RunAction(MainWindow::kQuit) : window.clearall.Click();
    }
  });
}

// Folders and proxy stay as they are: what is on its way must still be able to arrive.
void Life::ActOnOptions() {
  options& dialog = *app_->mainWindow().optionsWindow;
  if (!dialog.Visible()) return sim_->Do([this] { app_->mainWindow().RunAction(MainWindow::kOptions); });
  const char* const numbers[] = {"0", "1", "3x", "4", "8", "9", ""};
  const std::string number = numbers[Random(std::size(numbers))];
  const int what = static_cast<int>(Random(9));
  const int page = static_cast<int>(Random(4));
  sim_->Do([&] {
    switch (what) {
      case 0:
        return dialog.Command1.Click();
      case 1:
        return dialog.ViewClosed();
      case 2:
        return dialog.TabStrip1.SelectByUser(page);
      case 3:
        return dialog.Text3.SetByUser(number);
      case 4:
        return dialog.Text4.SetByUser(number);
      case 5:
        dialog.Check7.SetByUser(!dialog.Check7.Value());
        return dialog.Command2.Click();
      case 6:
        return app_->mainWindow().RunAction(MainWindow::kOptions);
      default:
        return dialog.OK.Click();
    }
  });
}

void Life::ActOnPane(MainWindow& window) {
  switch (Random(6)) {
    case 0:
      return window.Command2.Click();
    case 1:
      return window.Command3.Click();
    case 2:
      return window.Slider1.SetByUser(static_cast<int>(Random(101)));
    case 3:
      return window.TabStrip1.SelectByUser(static_cast<int>(Random(2)));
    case 4:
      return window.ListView2.Click();
    default:
      return window.Command4.Click();
  }
}

void Life::ActOnWindow() {
  if (auto* const question = sim_->windows().Only<WantDown>(); question && question->Visible()) {
    return sim_->Do([&] {
      switch (Random(3)) {
        case 0:
          return question->Command1.Click();
        case 1:
          return question->Command2.Click();
        default:
          return question->ViewClosed();
      }
    });
  }
  const std::vector<Window*> windows = sim_->windows().Loaded("TransferWindow");
  if (windows.empty()) return;
  auto* const transfer = dynamic_cast<TransferWindow*>(windows[Random(windows.size())]);
  sim_->Do([&] {
    switch (Random(6)) {
      case 0:
        return transfer->ViewClosed();
      case 1:
        return transfer->Command2.Click();
      case 2:
        return transfer->Command4.Click();
      case 3:
        return transfer->ViewResized(600, 400, 590, 380);
      default:
        return transfer->Command3.Click();
    }
  });
}

bool Life::Settle(std::uint64_t limit) {
  moody_.NoFaults();
  honest_.NoFaults();
  ftp_->NoFaults();
  sim_->clipboard().text.reset();
  sim_->dialogs().AutoAnswer("already in the list", kAnswerNo, 200);
  sim_->dialogs().AutoAnswer("", kAnswerYes, 200);
  const auto left = [this] {
    const std::vector<DownloadInfo> all = app_->List();
    return std::any_of(all.begin(), all.end(), [](const DownloadInfo& one) {
      const bool served = one.url.find("//honest.example/") != std::string::npos ||
                          one.url.find("//moody.example/") != std::string::npos ||
                          one.url.find("ftp.example") != std::string::npos;
      return served && one.state != "finished";
    });
  };
  const double end = sim_->Elapsed() + static_cast<double>(limit);
  while (sim_->Elapsed() < end) {
    while (sim_->dialogs().Standing() > 0) {
      const bool listed = sim_->dialogs().Next().text.find("already in the list") != std::string::npos;
      const bool yesNo = (sim_->dialogs().Next().style & kYesNo) != 0;
      sim_->dialogs().AnswerNext(!yesNo ? kAnswerOk : listed ? kAnswerNo : kAnswerYes);
      sim_->RunFor(10);
      if (sim_->Ended()) return true;  // the question was whether to quit
    }
    if (!left()) return true;
    // What went silent under way, or hangs before its first answer, is only helped by a pause and a resume.
    sim_->Do([this] { app_->mainWindow().pauseall(); });
    for (Window* const window : sim_->windows().Loaded("TransferWindow")) {
      auto* const transfer = dynamic_cast<TransferWindow*>(window);
      if (transfer->FinishedMode == 0 && transfer->Command3.Caption() != "Resume Download") {
        sim_->Do([transfer] { transfer->Command3.Click(); });
      }
    }
    sim_->RunFor(1000);
    sim_->Do([this] { app_->mainWindow().resumeall(); });
    sim_->RunFor(120'000);
    if (sim_->Ended()) return true;
  }
  return !left();
}

std::string Life::Listed() const {
  std::string text;
  for (const DownloadInfo& one : app_->List()) {
    DownloadRecord& record = app_->program().Download(one.index);
    text += std::to_string(one.index) + " " + one.url + " " + one.state + " " + std::to_string(one.received) + "/" +
            std::to_string(one.size) + " segments";
    for (int i = 1; i <= record.SegmentCount; ++i) text += " " + std::to_string(record.Segment(i).State);
    text += app_->program().TransferWindowAt(one.index) ? " window\n" : "\n";
  }
  return text;
}

std::vector<std::string> Life::Check() {
  std::vector<std::string> wrong;
  const DownloadBasket& basket = app_->basket();
  if (basket.Visible() != app_->mainWindow().sdb.Checked()) wrong.push_back("the basket's mark is not as the basket");
  const ScreenSize screen = sim_->windows().Screen();
  if (basket.Left < 0 || basket.Top < 0 || basket.Left > screen.width - 32 || basket.Top > screen.height - 32) {
    wrong.push_back("the basket left the screen");
  }
  Program& program = app_->program();
  std::set<const void*> windows;
  if (sim_->media().Living() > 1) wrong.push_back("more than one preview");
  for (int i = 1; i <= program.DownloadCount; ++i) {
    CheckRecord(i, wrong);
    const auto slot = std::dynamic_pointer_cast<TransferWindow>(program.TransferWindowAt(i));
    if (!slot) continue;
    if (slot->RecordIndex != i) wrong.push_back("slot " + std::to_string(i) + " holds another record's window");
    if (!windows.insert(slot.get()).second) wrong.push_back("two slots hold one window");
  }
  for (const std::string& path : sim_->disk().Paths()) {
    if (path.find(".damaged") != std::string::npos) wrong.push_back("the list was damaged: " + path);
    if (path.rfind("/home/u/", 0) != 0 && path.rfind("/prog/", 0) != 0) wrong.push_back("a stray file: " + path);
  }
  if (!sim_->disk().Has(kList) && sim_->Elapsed() > 6000) wrong.emplace_back("no list on the disk");
  return wrong;
}

void Life::CheckRecord(int index, std::vector<std::string>& wrong) {
  const DownloadRecord& record = app_->program().Download(index);
  const std::string name = "record " + std::to_string(index) + " " + record.URL + ": ";
  if (!record.InUse) return;
  if (record.Active && record.Paused) wrong.push_back(name + "active and paused");
  if (record.Active && record.Finished) wrong.push_back(name + "active and finished");
  if (!record.Finished) {
    for (int i = 1; i <= record.SegmentCount; ++i) {
      const SegmentRecord& segment = record.Segment(i);
      if (segment.RangeEnd + segment.ReceivedTotal - segment.RangeStart + 1 != segment.RangeSize) {
        wrong.push_back(name + "segment " + std::to_string(i) + " lost its place");
      }
    }
    return;
  }
  const auto at = std::find(names_.begin(), names_.end(), record.FileName);
  if (at == names_.end()) return;
  if (!sim_->disk().Holds(record.SavePath, files_[static_cast<std::size_t>(at - names_.begin())])) {
    wrong.push_back(name + "finished, and not the origin's bytes: " + record.SavePath);
  }
}

}  // namespace pellora
