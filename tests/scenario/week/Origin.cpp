#include "Origin.h"

#include <algorithm>
#include <array>
#include <utility>

#include "SimArchive.h"
#include "core/Addresses.h"
#include "core/Record.h"

namespace pellora {

namespace {

constexpr int kOfEach = 4;  // files of the honest, the moody and the FTP server each
constexpr int kRedirected = 2;
constexpr const char* kPackage = "Pellora99.zip";

// Bytes without a pattern; each file is another piece of them.
const std::string& Pool() {
  static const std::string pool = [] {
    SimRandom random(20261121);
    std::string bytes;
    while (bytes.size() < 1'000'000) {
      std::uint64_t word = random.Next();
      for (int i = 0; i < 8; ++i, word >>= 8) bytes += static_cast<char>(word & 0xffU);
    }
    return bytes;
  }();
  return pool;
}

std::string_view Piece(int number, std::uint32_t size) {
  return std::string_view(Pool()).substr(static_cast<std::size_t>(number) * 49999, size);
}

// The members' contents are not checked.
std::string Archive(std::string_view body) {
  const std::vector<SimMember> members = {{.name = "a/b.txt", .packed = 10, .normal = 20}, {.name = "c.bin"}};
  const std::string directory = SimDirectory(members);
  return std::string(body) + directory + SimEndRecord(members.size(), directory.size());
}

std::uint64_t Speed(SimRandom& random) { return 20'000 + random.Below(400'000); }

}  // namespace

HostId HostOf(std::string_view host) {
  static constexpr std::array<std::pair<std::string_view, HostId>, 7> kNames = {
      {{"honest.example", HostId::Honest},
       {"moody.example", HostId::Moody},
       {"wild.example", HostId::Wild},
       {"ftp.example", HostId::Ftp},
       {"10.0.0.1", HostId::FtpData},
       {kVersionHost, HostId::Version},
       {"packages.pellora.example", HostId::Packages}}};
  for (const auto& [name, id] : kNames) {
    if (name == host) return id;
  }
  return HostId::Other;
}

bool IsHonest(HostId host) {
  return host == HostId::Honest || host == HostId::Moody || host == HostId::Ftp || host == HostId::Packages;
}

Origin::Origin(const LifePlan& plan) {
  const auto size = [&](int number) { return plan.sizes.at(static_cast<std::size_t>(number)); };
  for (int i = 0; i < kOfEach; ++i) Add("f" + std::to_string(i) + ".bin", Piece(i, size(i)));
  for (int i = 0; i < kOfEach; ++i) Add("m" + std::to_string(i) + ".bin", Piece(4 + i, size(4 + i)));
  for (int i = 0; i < kOfEach; ++i) Add("p" + std::to_string(i) + ".bin", Piece(8 + i, size(8 + i)));
  for (int i = 0; i < kRedirected; ++i) Add("g" + std::to_string(i) + ".bin", Piece(12 + i, size(12 + i)));
  archives_ = {Archive(Piece(14, size(14))), Archive(Piece(15, std::min(size(15), 30'000U)))};
  Add("z0.zip", archives_[0]);
  Add(kPackage, archives_[1]);
}

void Origin::Add(const std::string& name, std::string_view bytes) {
  files_.push_back({name, SimContent(std::string(bytes)), bytes});
}

const std::string_view* Origin::Find(std::string_view name) const {
  for (const Served& file : files_) {
    if (file.name == name) return &file.bytes;
  }
  return nullptr;
}

void Origin::ServeHttp() {
  for (const Served& file : files_) {
    const char kind = file.name.front();
    if (kind == 'f' || kind == 'g' || kind == 'z') honest_->File("/" + file.name, file.content);
    if (kind == 'm') moody_->File("/" + file.name, file.content);
    if (file.name == kPackage) honest_->File("/" + file.name, file.content);
  }
  for (int i = 0; i < kRedirected; ++i) {
    honest_->Redirect("/r" + std::to_string(i), "http://honest.example/g" + std::to_string(i) + ".bin");
  }
  honest_->Page("/gone", 404, "text/plain", "no");
  honest_->Page("/page", 200, "text/html", "<html></html>");
  honest_->Redirect("/nowhere", "");
  for (int i = 0; i < 3; ++i) {
    static constexpr std::array<std::size_t, 3> kSizes = {1500, 12'000, 60'000};
    const auto at = static_cast<std::size_t>(i);
    wild_->File("/w" + std::to_string(i) + ".bin", SimContent(Pool().substr(900'000 + at * 999, kSizes[at])));
  }
  version_->Page("/Pellora/version.txt", 200, "text/plain", "9.9\r\nMuch better\r\n");
}

void Origin::Serve(SimPlatform& sim, const LifePlan& plan, int session, const std::vector<const PlanItem*>& wires) {
  honest_ = std::make_unique<SimHttpServer>();
  moody_ = std::make_unique<SimHttpServer>();
  wild_ = std::make_unique<SimHttpServer>();
  version_ = std::make_unique<SimHttpServer>();
  ftp_ = std::make_unique<SimFtpServer>(sim.network(), "ftp.example");
  ServeHttp();
  sim.network().Serve("honest.example", 80, *honest_);
  sim.network().Serve("packages.pellora.example", 80, *honest_);
  sim.network().Serve("moody.example", 80, *moody_);
  sim.network().Serve("wild.example", 80, *wild_);
  sim.network().Serve(kVersionHost, 80, *version_);

  SimRandom random(plan.seed * 31 + static_cast<std::uint64_t>(session));
  HttpFault slow;
  slow.wire.bytesPerSecond = 50'000 + random.Below(500'000);
  slow.wire.latency = static_cast<std::uint32_t>(random.Below(150));
  honest_->Always(slow);
  slow.wire.bytesPerSecond = Speed(random);
  moody_->Always(slow);
  wild_->Always(slow);

  ftp_->User("joe", "word");
  ftp_->loginDirectory = "/home";
  for (const Served& file : files_) {
    if (file.name.front() == 'p') ftp_->File("/home/pub/" + file.name, file.content);
  }
  FtpFault usual;
  usual.dataWire.bytesPerSecond = Speed(random);
  if (random.Below(3) == 0) usual.say["CWD"] = "250-Rules\r\n250 there\r\n";
  ftp_->Always(usual);
  ftp_->limitAt = static_cast<FtpLimit>(random.Below(3));
  ftp_->limitReply = random.Coin() ? "421 full\r\n" : "530 full\r\n";
  ftp_->lingering = random.Coin() ? 0 : static_cast<std::uint32_t>(random.Below(3000));
  if (random.Coin()) ftp_->mostLogins = static_cast<int>(random.Between(2, 7));

  fates_.clear();
  for (const PlanItem* const item : wires) {
    SimRandom fate(item->salt);
    const char* name = "";
    if (item->server == PlanServer::Moody) moody_->OnConnection(item->connection, MoodyFault(fate, name));
    if (item->server == PlanServer::Wild) wild_->OnConnection(item->connection, WildFault(fate, name));
    if (item->server == PlanServer::Ftp) ftp_->OnConnection(item->connection, RandomFtpFault(fate, name));
    fates_.push_back({item->server, item->connection, name});
  }
}

void Origin::NoFaults() {
  honest_->NoFaults();
  moody_->NoFaults();
  wild_->NoFaults();
  ftp_->NoFaults();
}

void Origin::EndSession(Counts& counts) {
  for (const Fate& fate : fates_) {
    const int made = fate.server == PlanServer::Ftp     ? ftp_->Connections()
                     : fate.server == PlanServer::Moody ? moody_->Connections()
                                                        : wild_->Connections();
    if (fate.connection <= made) ++counts.faults[fate.name];
  }
  if (ftp_->Refusals() > 0) counts.faults["ftp: too many logins"] += static_cast<std::uint64_t>(ftp_->Refusals());
  honest_.reset();
  moody_.reset();
  wild_.reset();
  version_.reset();
  ftp_.reset();
}

// Faults of honest servers. Error replies to segments are not among them, since their text would go into the file, as
// with every server that refuses a range.
HttpFault Origin::MoodyFault(SimRandom& random, const char*& name) {
  HttpFault fault;
  fault.wire.bytesPerSecond = Speed(random);
  switch (random.Below(6)) {
    case 0:
      name = "http: refused";
      fault.wire.refuse = true;
      break;
    case 1:
      name = "http: no answer to the connection";
      fault.wire.hangBeforeAccept = true;
      break;
    case 2:
      name = "http: silent once connected";
      fault.wire.hangAfterAccept = true;
      break;
    case 3:
      name = "http: dropped in the body";
      fault.dropInBody = random.Below(20'000);
      break;
    case 4:
      name = "http: silent in the body";
      fault.hangInBody = random.Below(20'000);
      break;
    default:
      name = "http: slow to connect";
      fault.wire.connectDelay = static_cast<std::uint32_t>(random.Below(12'000));
      break;
  }
  return fault;
}

HttpFault Origin::WildFault(SimRandom& random, const char*& name) {
  HttpFault fault;
  fault.wire.bytesPerSecond = Speed(random);
  switch (random.Below(9)) {
    case 0:
      name = "wild: error page as text";
      fault.status = random.Coin() ? 404 : 503;
      fault.contentType = "text/plain";
      break;
    case 1:
      name = "wild: error page as html";
      fault.status = random.Coin() ? 403 : 500;
      break;
    case 2:
      name = "wild: range ignored";
      fault.ignoreRange = true;
      break;
    case 3:
      name = "wild: HTTP/1.0";
      fault.http10 = true;
      break;
    case 4:
      name = "wild: header in pieces";
      fault.wire.splitAt = {1 + random.Below(200)};
      break;
    case 5:
      name = "wild: wrong length";
      fault.length = HttpLength::Wrong;
      fault.wrongLength = static_cast<std::int64_t>(random.Below(200'000)) - 10;
      break;
    case 6:
      name = "wild: no length";
      fault.length = HttpLength::Missing;
      break;
    case 7:
      name = "wild: huge length";
      fault.length = HttpLength::Huge;
      break;
    default:
      name = "wild: dropped in the header";
      fault.dropInHeader = random.Below(200);
      break;
  }
  return fault;
}

// Faults of a control connection and its data connection.
FtpFault Origin::RandomFtpFault(SimRandom& random, const char*& name) {
  FtpFault fault;
  fault.dataWire.bytesPerSecond = Speed(random);
  const std::string dismissal = random.Coin() ? "421 no\r\n" : "530 no\r\n";
  switch (random.Below(13)) {
    case 0:
      name = "ftp: refused";
      fault.wire.refuse = true;
      break;
    case 1:
      name = "ftp: no answer to the connection";
      fault.wire.hangBeforeAccept = true;
      break;
    case 2:
      name = "ftp: silent once connected";
      fault.wire.hangAfterAccept = true;
      break;
    case 3:
      name = "ftp: no greeting";
      fault.greeting.clear();
      break;
    case 4:
      name = "ftp: control dropped";
      fault.wire.dropAfter = random.Between(1, 250);
      break;
    case 5:
      name = "ftp: reply in pieces";
      cutsReplies_ = true;
      fault.wire.splitAt = {random.Between(1, 250)};
      break;
    case 6:
      name = "ftp: data port refused";
      fault.refuseData = static_cast<int>(random.Between(1, 20));
      break;
    case 7:
      name = "ftp: data ended early";
      fault.endDataAfter = random.Below(20'000);
      break;
    case 8:
      name = "ftp: silent in the data";
      fault.dataWire.hangAfter = random.Below(20'000);
      break;
    case 9:
      name = "ftp: dismissed before its data";
      fault.refuse[random.Coin() ? "REST" : "PASV"] = dismissal;
      break;
    case 10:
      name = "ftp: dismissed instead of its data";
      fault.refuse["RETR"] = dismissal;
      break;
    case 11:
      name = "ftp: dismissed while its data flows";
      fault.done = dismissal;
      fault.dataWire.bytesPerSecond =
          random.Coin() ? 20'000 : 500'000;  // many blocks are still to come, or the last one
      break;
    default:
      name = "ftp: login refused";
      fault.refuse["PASS"] = dismissal;
      break;
  }
  return fault;
}

bool Origin::MayBeMisread(const DownloadRecord& record) const {
  return cutsReplies_ && record.Protocol == kFtp && record.SegmentCount == 1 && record.Segments.size() > 1 &&
         record.Segments[1].RangeEnd < 0;
}

std::string Origin::RandomUrl(SimRandom& random) const {
  const std::string number = std::to_string(random.Below(kOfEach));
  switch (random.Below(20)) {
    case 0:
      return "http://honest.example/gone";
    case 1:
      return "http://honest.example/page";
    case 2:
      return "http://nobody.example/x.bin";
    case 3:
      return "http://honest.example/r" + std::to_string(random.Below(kRedirected));
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
      return "http://moody.example/m" + number + ".bin";
    case 9:
    case 10:
    case 11:
      return "ftp://ftp.example/pub/p" + number + ".bin";
    case 12:
      return "ftp://joe:word@ftp.example:21/pub/p" + number + ".bin";
    case 13:
    case 14:
      return "http://wild.example/w" + std::to_string(random.Below(3)) + ".bin";
    case 15:
      return "http://honest.example/z0.zip";
    case 16:
      return random.Below(3) == 0 ? "http://honest.example/nowhere" : "gopher://honest.example/f0.bin";
    default:
      return "http://honest.example/f" + number + ".bin";
  }
}

}  // namespace pellora
