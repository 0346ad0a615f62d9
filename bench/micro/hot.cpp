// The hot paths as fixed workloads, for counting their instructions (bench/instructions):
//
//   hot            prints the workloads, one a line, each with its number of units and what a unit is
//   hot NAME       prepares that workload and runs it once, inside pellora_measured
//
// A workload is the same in every run: no clock, no disk, no network, only fixed seeds.
#include <array>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "SampleRecord.h"
#include "StillProgram.h"
#include "core/ListCodec.h"
#include "core/ListFile.h"
#include "core/ParseUrl.h"
#include "lang/Language.h"
#include "transfer/Plan.h"
#include "transfer/ReplyHeaders.h"
#include "zipview/ZipDirectory.h"

// bench/instructions counts inside the function of this name.
extern "C" __attribute__((noinline)) void pellora_measured(const std::function<void()>& work) { work(); }

namespace {

using pellora::DownloadRecord;
using pellora::StillProgram;

constexpr int kListed = 1000;
constexpr int kActive = 50;
constexpr int kBlocks = 1000;
constexpr int kBlockBytes = 64 * 1024;
constexpr int kTexts = 1000;
constexpr int kZipEntries = 10000;
constexpr int kTicks = 20;

// Takes the results of the measured code, so that the compiler cannot remove it.
std::size_t produced = 0;

void ParseUrls() {
  const std::array<std::string, 4> urls = {"http://downloads.host.example/pub/files/archive-number-1.zip",
                                           "http://host.example:8080/a/b/c/d/file.tar.gz?x=1",
                                           "ftp://user:secret@ftp.host.example/pub/linux/image.iso",
                                           "www.host.example/nothing.bin"};
  pellora_measured([&] {
    for (int i = 0; i < kTexts; ++i) produced += pellora::ParseUrl(urls[static_cast<std::size_t>(i) % 4]).path.size();
  });
}

void ParseHeaders() {
  const std::string reply =
      "HTTP/1.1 200 OK\r\nServer: nginx/1.22.1\r\nDate: Sat, 21 Nov 2026 06:00:00 GMT\r\nContent-Type: "
      "application/octet-stream\r\nContent-Length: 1073741824\r\nLast-Modified: Fri, 20 Nov 2026 00:00:00 GMT\r\n"
      "Connection: keep-alive\r\nETag: \"65fd-40000000\"\r\nAccept-Ranges: bytes\r\n\r\n" +
      std::string(16000, 'x');
  pellora_measured([&] {
    for (int i = 0; i < kTexts; ++i) {
      produced += static_cast<std::size_t>(pellora::ParseReplyHeaders(reply).contentLength);
    }
  });
}

void Plan() {
  pellora_measured([] {
    for (int i = 0; i < kTexts; ++i) produced += pellora::PlanSegments(100000 + i * 2000000, 8).size();
  });
}

// Blocks for all segments in turn, `step` milliseconds apart.
void Blocks(std::uint64_t step) {
  StillProgram bench(kListed, kActive, 0);
  const auto transfer = bench.Transfer();
  const std::string block(kBlockBytes, 'x');
  pellora_measured([&] {
    for (int i = 0; i < kBlocks; ++i) {
      if (step > 0) bench.sim.RunFor(step);
      bench.Deliver(static_cast<std::size_t>(i) % pellora::kSampleSegments, block);
    }
  });
  produced += static_cast<std::size_t>(bench.program.Download(1).Received);
}

void BlocksAtOnce() { Blocks(0); }
void BlocksOverTime() { Blocks(10); }

void Tick() {
  StillProgram bench(kListed, kActive, kListed / 2);
  bench.window->StartTimers();
  bench.sim.RunFor(1);
  pellora_measured([&] { bench.sim.RunFor(500 * kTicks); });
  bench.window->StopTimers();
}

void RebuildRows() {
  StillProgram bench(kListed, kActive, 0);
  pellora_measured([&] { bench.window->RefreshRows(0, 1); });
}

void UpdateRow() {
  StillProgram bench(kListed, kActive, 0);
  pellora_measured([&] {
    for (int i = 1; i <= kListed; ++i) bench.window->RefreshRows(static_cast<std::int16_t>(i), 1);
  });
}

void RebuildFinished() {
  StillProgram bench(kListed, 0, kListed);
  pellora_measured([&] { bench.window->RefreshDownList(); });
}

void SaveList() {
  StillProgram bench(kListed, kActive, 0);
  pellora::SaveList(bench.program);  // sets the size of the buffer
  pellora_measured([&] { pellora::SaveList(bench.program); });
  produced += bench.program.listBytes.size();
}

void LoadList() {
  std::string bytes;
  pellora::AppendListHeader(bytes, kListed);
  for (int i = 0; i <= kListed; ++i) pellora::AppendRecord(bytes, pellora::Sample(i));
  std::vector<DownloadRecord> records(kListed + 1);
  pellora_measured([&] {
    pellora::ListDecoder decoder(bytes);
    for (DownloadRecord& record : records) decoder.Next(record);
  });
  produced += records.back().FileName.size();
}

void ReadZip() {
  std::string directory;
  for (int i = 0; i < kZipEntries; ++i) {
    const std::string name = "folder-" + std::to_string(i % 100) + "/file-" + std::to_string(i) + ".txt";
    std::string record = "PK\x01\x02" + std::string(42, '\0');
    record[28] = static_cast<char>(name.size());
    directory += record + name;
  }
  pellora_measured([&] { produced += pellora::ReadDirectory(directory, kZipEntries).size(); });
}

void ReadTexts() {
  std::ifstream file(PELLORA_ENGLISH, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  pellora::LangStringArray texts;
  pellora_measured([&] { pellora::ReadLanguage(content, texts); });
  StillProgram bench(1, 0, 0);
  pellora_measured([&] { pellora::ApplyLanguage(*bench.window, texts); });
  produced += texts.at(100).size();
}

struct Workload {
  const char* name;
  int units;
  const char* unit;
  void (*run)();
};

constexpr Workload kWorkloads[] = {
    {"url", kTexts, "URL parsed", ParseUrls},
    {"headers", kTexts, "reply of 16 KiB parsed", ParseHeaders},
    {"plan", kTexts, "file of 8 segments planned", Plan},
    {"block", kBlocks, "block of 64 KiB received and written", BlocksAtOnce},
    {"block-drawn", kBlocks, "the same, 10 ms apart, with its part of the drawing", BlocksOverTime},
    {"tick", kTicks, "tick, 50 active of 1,000 records", Tick},
    {"rows", kListed, "row in a full rebuild", RebuildRows},
    {"row", kListed, "row updated alone", UpdateRow},
    {"finished", kListed, "row of the finished files", RebuildFinished},
    {"save", kListed, "record of 8 segments saved", SaveList},
    {"load", kListed, "record of 8 segments loaded", LoadList},
    {"zip", kZipEntries, "entry of an archive's directory read", ReadZip},
    {"language", 1, "language file read and the main window relabelled", ReadTexts},
};

}  // namespace

int main(int argc, char** argv) {
  for (const Workload& workload : kWorkloads) {
    if (argc < 2) std::cout << workload.name << "\t" << workload.units << "\t" << workload.unit << "\n";
    if (argc < 2 || std::string_view(argv[1]) != workload.name) continue;
    workload.run();
    std::cout << produced << "\n";
    return EXIT_SUCCESS;
  }
  return argc < 2 ? EXIT_SUCCESS : EXIT_FAILURE;
}
