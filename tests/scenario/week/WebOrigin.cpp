#include "WebOrigin.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace pellora {

namespace {

constexpr int kFiles = 12;
constexpr int kFirstRedirected = 6;  // two, at another host
constexpr int kFirstByFileServer = 8;
constexpr int kWithLogin = 10;
constexpr int kEmpty = 11;
constexpr int kVersions = 3;
constexpr std::int64_t kModified = 1'700'000'000;
constexpr const char* kHosts[] = {"web.example", "cdn.example"};

bool ByFileServer(int file) { return file == kFirstByFileServer || file == kFirstByFileServer + 1; }
bool ByRedirect(int file) { return file == kFirstRedirected || file == kFirstRedirected + 1; }
std::string NameOfFile(int file) { return "web" + std::to_string(file) + ".dat"; }

}  // namespace

// The wires of a server: their speed, and faults of some of its connections.
class PacedServer final : public SimServer {
 public:
  PacedServer(SimServer& server, std::uint64_t seed, Counts& counts) : server_(server), random_(seed), counts_(counts) {
    const std::uint64_t rates[] = {0, 0, 5, 25};
    faults_ = rates[random_.Below(4)];
    speed_ = 100'000 + random_.Below(random_.Coin() ? 400'000 : 4'000'000);
  }
  void NoFaults() {
    faults_ = 0;
    speed_ = 2'000'000;
  }

  SimWire Wire(int number) override {
    SimWire wire = server_.Wire(number);
    if (wire.bytesPerSecond == 0) wire.bytesPerSecond = random_.Below(5) == 0 ? speed_ / 5 : speed_;
    if (random_.Below(100) >= faults_) return wire;
    switch (random_.Below(6)) {
      case 0:
        wire.refuse = true;
        Met("refused");
        break;
      case 1:
        wire.hangBeforeAccept = true;
        Met("no answer to the connection");
        break;
      case 2:
        wire.connectDelay = static_cast<std::uint32_t>(random_.Below(12'000));
        Met("slow to connect");
        break;
      case 3:
        wire.hangAfter = random_.Below(200'000);
        Met("silent");
        break;
      default:
        wire.dropAfter = random_.Below(random_.Coin() ? 2'000 : 1'000'000);
        Met("dropped");
        break;
    }
    return wire;
  }
  void Dialled(SimPeer& peer) override { server_.Dialled(peer); }
  void Accepted(SimPeer& peer) override { server_.Accepted(peer); }
  void Received(SimPeer& peer, std::string_view bytes) override { server_.Received(peer, bytes); }
  void ClientClosed(SimPeer& peer) override { server_.ClientClosed(peer); }
  const SimContent* Holds(const std::string& path) const override { return server_.Holds(path); }

 private:
  void Met(const char* what) { ++counts_.faults[std::string("web wire: ") + what]; }

  SimServer& server_;
  SimRandom random_;
  Counts& counts_;
  std::uint64_t faults_ = 0;  // percent of its connections
  std::uint64_t speed_ = 0;
};

struct WebOrigin::Site {
  explicit Site(std::uint64_t seed, Counts& counts) : wire(server, seed, counts) {}
  SimHttpServer server;
  PacedServer wire;
  std::uint64_t mood = 0;  // the number of the last one
  bool cutsUnseen = false;
};

WebOrigin::WebOrigin(const LifePlan& plan) : files_(kFiles) {
  SimRandom random(plan.seed * 0x9E3779B97F4A7C15ULL + 77);
  for (int file = 0; file < kFiles; ++file) {
    const std::uint64_t kind = ByFileServer(file) ? 4 : random.Below(5);
    for (int number = 0; number < kVersions; ++number) {
      Version version;
      const std::uint64_t sizes[] = {random.Between(1, 2'000), random.Between(2'000, 300'000),
                                     random.Between(300'000, 5'000'000)};
      std::uint64_t size = file == kEmpty ? 0 : sizes[random.Below(3)];
      // Often as long as the one before.
      if (number > 0 && random.Coin())
        size = files_.at(static_cast<std::size_t>(file)).versions.back().content.Length();
      version.content = SimContent::Generated(size, plan.seed * 100 + static_cast<std::uint64_t>(file * 5 + number));
      const std::string tag = std::to_string(file) + "-" + std::to_string(number);
      const std::int64_t modified = kModified + number * 1000;
      if (kind == 0) version.validators = {{.etag = "\"" + tag + "\"", .modified = modified}};
      if (kind == 1) version.validators = {{.modified = modified}};
      if (kind == 2) version.validators = {{.etag = "W/\"" + tag + "\"", .modified = modified}};
      if (kind == 3) version.validators = {{.etag = "\"a" + tag + "\""}, {.etag = "\"b" + tag + "\""}};
      if (kind == 4 && ByFileServer(file)) version.validators = {{.modified = modified}};
      files_.at(static_cast<std::size_t>(file)).versions.push_back(version);
      if (kind == 4 && !ByFileServer(file)) break;
    }
  }
}

WebOrigin::~WebOrigin() = default;

void WebOrigin::Offer(int file) {
  const Served& served = files_.at(static_cast<std::size_t>(file));
  const Version& version = served.versions.at(served.current);
  if (ByFileServer(file))
    return fileServer_->File("/" + NameOfFile(file), version.content, version.validators.front().modified);
  SimHttpServer& server = sites_.at(ByRedirect(file) ? 1 : 0)->server;
  server.File("/" + NameOfFile(file), version.content);
  if (!version.validators.empty()) server.Traits("/" + NameOfFile(file)).validators = version.validators;
  if (file == kWithLogin) server.Traits("/" + NameOfFile(file)).login = "joe:word";
}

void WebOrigin::Serve(SimPlatform& sim, std::uint64_t salt, Counts& counts) {
  sim_ = &sim;
  counts_ = &counts;
  SimRandom random(salt);
  for (const char* const host : kHosts) {
    sites_.push_back(std::make_unique<Site>(random.Next(), counts));
    sim.network().Serve(host, 443, sites_.back()->wire);
  }
  fileServer_ = std::make_unique<SimFileServer>(sim.network(), "files.example", 22);
  fileWire_ = std::make_unique<PacedServer>(*fileServer_, random.Next(), counts);
  sim.network().Serve("files.example", 22, *fileWire_);
  sim.network().Serve("files.example", 990, *fileWire_);
  for (int file = 0; file < kFiles; ++file) Offer(file);
  SimHttpServer& web = sites_.front()->server;
  for (int file = kFirstRedirected; file < kFirstRedirected + 2; ++file) {
    web.Redirect("/to" + NameOfFile(file), std::string("https://") + kHosts[1] + "/" + NameOfFile(file));
  }
  web.Page("/gone", 404, "text/plain", "no");
}

void WebOrigin::Misbehave(SimRandom& random) {
  Site& site = *sites_.at(random.Below(sites_.size()));
  static const std::vector<std::string> names = SimHttpServer::Misbehaviours();
  const std::string& name = names[random.Below(names.size())];
  const std::uint64_t number = ++site.mood;
  site.server.Misbehave(name);
  ++counts_->faults["web server: " + name];
  // What does not say a length, or says a wrong one of a reply that is no range, ends like a whole file.
  if (name.find("until close") != std::string::npos || name == "the length twice") {
    for (Served& file : files_) file.mayBeCut = true;
  }
  sim_->After(random.Between(1'000, 30'000), [this, &site, number] {
    if (site.mood == number) site.server.NoFaults();
  });
}

void WebOrigin::Apply(const PlanItem& item) {
  SimRandom random(item.salt);
  switch (item.kind) {
    case PlanKind::Mood:
      return Misbehave(random);
    case PlanKind::Change: {
      const int file = static_cast<int>(random.Below(kFiles));
      Served& served = files_.at(static_cast<std::size_t>(file));
      if (served.current + 1 == served.versions.size()) return;
      ++served.current;
      ++counts_->faults["web server: a file changes"];
      return Offer(file);
    }
    case PlanKind::Restart: {
      Site& site = *sites_.at(random.Below(sites_.size()));
      if (site.server.Connections() == 0) return;
      ++counts_->faults["web server: restarted"];
      return site.server.Restart(static_cast<std::uint32_t>(random.Below(8'000)));
    }
    case PlanKind::Outage: {
      ++counts_->faults["web: no network"];
      sim_->network().SetOnline(false);
      const std::uint64_t end = random.Below(15'000);
      return sim_->After(end, [this] { sim_->network().SetOnline(true); });
    }
    default:
      return;
  }
}

void WebOrigin::NoFaults() {
  for (const auto& site : sites_) {
    ++site->mood;
    site->server.NoFaults();
    site->wire.NoFaults();
  }
  fileWire_->NoFaults();
  sim_->network().SetOnline(true);
}

void WebOrigin::EndSession() {
  sites_.clear();
  fileWire_.reset();
  fileServer_.reset();
}

std::string WebOrigin::RandomUrl(SimRandom& random) {
  if (random.Below(25) == 0) return "https://web.example/gone";
  const int file = static_cast<int>(random.Below(kFiles));
  const std::string name = NameOfFile(file);
  if (ByFileServer(file)) return (random.Coin() ? "sftp://files.example/" : "ftps://files.example:990/") + name;
  if (file == kWithLogin) return "https://joe:word@web.example/" + name;
  if (!ByRedirect(file)) return "https://web.example/" + name;
  return random.Coin() ? "https://web.example/to" + name : "https://cdn.example/" + name;
}

int WebOrigin::FileOf(std::string_view path) {
  path = path.substr(path.rfind('/') + 1);
  if (path.ends_with(".part")) path.remove_suffix(5);
  if (path.starts_with("to")) path.remove_prefix(2);
  if (!path.starts_with("web") || !path.ends_with(".dat")) return -1;
  const int file = std::atoi(std::string(path.substr(3)).c_str());
  return file < kFiles ? file : -1;
}

bool WebOrigin::NeedsLogin(int file) { return file == kWithLogin; }

bool WebOrigin::IsWhole(int file, const SimDisk& disk, const std::string& path) const {
  const Served& served = files_.at(static_cast<std::size_t>(file));
  const std::uint64_t size = disk.Size(path);
  for (std::size_t version = 0; version <= served.current; ++version) {
    const SimContent& content = served.versions[version].content;
    if (size != content.Length() && !served.mayBeCut) continue;
    if (disk.Holds(path, content, 0, size)) return true;
  }
  return false;
}

bool WebOrigin::Holds(int file, const IntervalSet& held, const SimDisk& disk, const std::string& path) const {
  const Served& served = files_.at(static_cast<std::size_t>(file));
  for (std::size_t version = 0; version <= served.current; ++version) {
    const auto same = [&](const Range& range) {
      return disk.Holds(path, served.versions[version].content, static_cast<std::uint64_t>(range.begin),
                        static_cast<std::uint64_t>(range.Length()));
    };
    if (std::all_of(held.Ranges().begin(), held.Ranges().end(), same)) return true;
  }
  return false;
}

}  // namespace pellora
