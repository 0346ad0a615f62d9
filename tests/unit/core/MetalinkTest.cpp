#include <gtest/gtest.h>

#include <string>

#include "core/HarmlessName.h"
#include "core/Metalink.h"

namespace pellora {
namespace {

std::string Document(const std::string& inside) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<metalink xmlns=\"urn:ietf:params:xml:ns:metalink\">" + inside +
         "</metalink>\n";
}

std::string File(const std::string& inside, const std::string& name = "a.iso") {
  return Document("<file name=\"" + name + "\">" + inside + "</file>");
}

constexpr const char* kUrl = "<url>https://o.example/a.iso</url>";

// The only file of the document; a failure, and an empty one, if there is not just one.
MetalinkFile FileIn(const std::string& document) {
  const auto files = ReadMetalink(document);
  EXPECT_TRUE(files) << document.substr(0, 500);
  EXPECT_EQ(files.value_or(std::vector<MetalinkFile>()).size(), 1U) << document.substr(0, 500);
  return files && files->size() == 1 ? files->front() : MetalinkFile();
}

TEST(Metalink, AFileHasNameSizeChecksumsPiecesAndMirrors) {
  const std::string a(64, 'a');
  const std::string b(64, 'B');
  const MetalinkFile file = FileIn(
      File("<size> 300000 </size><hash type=\"md5\">" + std::string(32, '1') + "</hash><hash type=\"sha-256\">\n " + a +
           "\n</hash><pieces length=\"262144\" type=\"sha-256\"><hash>" + a + "</hash><hash>" + b +
           "</hash></pieces>"
           "<url>ftp://f.example/a.iso</url>"
           "<url location=\"DE\" priority=\"2\"> https://d.example/a.iso </url>"
           "<url location=\"at\" priority=\"1\">http://u@e.example/a%20b.iso?x=1&amp;y</url>"));
  EXPECT_EQ(file.name, "a.iso");
  EXPECT_EQ(file.size, 300'000);
  ASSERT_EQ(file.checksums.size(), 2U);
  EXPECT_EQ(file.checksums[0], (Checksum{ChecksumKind::Sha256, a}));
  EXPECT_EQ(file.checksums[1], (Checksum{ChecksumKind::Md5, std::string(32, '1')}));
  ASSERT_TRUE(file.pieces);
  EXPECT_EQ(*file.pieces, (PieceHashes{ChecksumKind::Sha256, 262'144, {a, std::string(64, 'b')}}));
  const std::vector<Mirror> mirrors = {{"http://u@e.example/a%20b.iso?x=1&y", 1, "at", ""},
                                       {"https://d.example/a.iso", 2, "de", ""},
                                       {"ftp://f.example/a.iso", kLastPriority, "", ""}};
  EXPECT_EQ(file.mirrors, mirrors);
}

TEST(Metalink, UnknownElementsAndThoseOfOtherNamespacesAreIgnored) {
  const MetalinkFile file =
      FileIn(Document("<generator>x</generator><published>2009</published><file name=\"a\" xmlns:y=\"urn:y\">"
                      "<y:url>https://y.example/y</y:url><metaurl mediatype=\"torrent\">https://y.example/t</metaurl>"
                      "<signature mediatype=\"application/pgp-signature\"><url>https://y.example/s</url></signature>"
                      "<y:size>1</y:size><hash type=\"sha-3\">00</hash><hash>" +
                      std::string(64, '0') + "</hash>" + kUrl + "</file>"));
  EXPECT_EQ(file.mirrors.size(), 1U);
  EXPECT_EQ(file.size, -1);
  EXPECT_TRUE(file.checksums.empty());
}

TEST(Metalink, OtherDocumentsAreRefused) {
  for (const std::string& text :
       {std::string(), std::string("<metalink/>"), std::string("<metalink xmlns=\"http://www.metalinker.org/\"/>"),
        std::string("<html/>"), File(kUrl).substr(0, 150), File(kUrl) + "x", File("<url>\xFF</url>"),
        "<!DOCTYPE metalink>" + Document(""), "<a>" + Document("") + "</a>"}) {
    EXPECT_FALSE(ReadMetalink(text)) << text;
  }
  EXPECT_TRUE(ReadMetalink(Document("")));
  EXPECT_FALSE(ReadMetalink(Document(std::string(kLongestMetalink, ' '))));
}

TEST(Metalink, NamesAreHarmless) {
  const struct {
    const char* sent;
    const char* name;
  } rows[] = {{"../../.bashrc", "_bashrc"},
              {"/etc/passwd", "passwd"},
              {"dir/sub/a.iso", "a.iso"},
              {"..\\..\\a.iso", "a.iso"},
              {"..", "a.iso"},
              {"", "a.iso"},
              {"-rf", "_rf"},
              {"con", "_con"},
              {"a&#10;b", "ab"},
              {"a\xE2\x80\xAE"
               "b",
               "ab"},
              {"dir/", "a.iso"},
              {"a:b", "a_b"}};
  for (const auto& row : rows) EXPECT_EQ(FileIn(File(kUrl, row.sent)).name, row.name) << row.sent;
  EXPECT_EQ(FileIn(File(kUrl, std::string(100'000, 'x'))).name.size(), kLongestFileName);
  // Neither the document nor an address names it.
  EXPECT_TRUE(ReadMetalink(File("<url>https://o.example/</url>", ".."))->empty());
}

TEST(Metalink, OnlyAddressesOfTheWebEngineAreMirrors) {
  const MetalinkFile file = FileIn(
      File("<url>file:///etc/passwd</url><url>javascript:1</url><url>magnet:?x</url><url></url><url>//x/y</url>"
           "<url>https://u:secret@o.example/a</url><url>sftp://o.example/a</url><url>https://o.example/a b\x7F</url>"));
  ASSERT_EQ(file.mirrors.size(), 2U);
  EXPECT_EQ(file.mirrors[0].url, "https://u@o.example/a");
  EXPECT_EQ(file.mirrors[1].url, "sftp://o.example/a");
  EXPECT_TRUE(ReadMetalink(File("<url>file:///etc/passwd</url>"))->empty());
}

TEST(Metalink, AnAddressTwiceIsOneMirror) {
  const MetalinkFile file = FileIn(
      File("<url priority=\"3\">https://o.example/a</url><url priority=\"1\">HTTPS://O.example:443/x/../a</url>"));
  ASSERT_EQ(file.mirrors.size(), 1U);
  EXPECT_EQ(file.mirrors[0].priority, 3);
}

TEST(Metalink, TheFirstMirrorsByPriorityAreKept) {
  std::string urls;
  for (int i = 100'000; i >= 1; --i) {
    const std::string number = std::to_string(i);
    urls.append("<url priority=\"").append(number).append("\">https://m").append(number).append(".x/a</url>");
  }
  const MetalinkFile file = FileIn(File(urls));
  ASSERT_EQ(file.mirrors.size(), kMostMirrors);
  EXPECT_EQ(file.mirrors.front().url, "https://m1.x/a");
  EXPECT_EQ(file.mirrors.back().priority, static_cast<int>(kMostMirrors));
}

TEST(Metalink, SenselessNumbersCountAsAbsent) {
  for (const char* size : {"-1", "", "1.5", "0x10", "99999999999999999999", "1 2", "+1"}) {
    EXPECT_EQ(FileIn(File(std::string("<size>") + size + "</size>" + kUrl)).size, -1) << size;
  }
  EXPECT_EQ(FileIn(File(std::string("<size>0</size>") + kUrl)).size, 0);
  for (const char* priority : {"0", "-1", "1000000", "x", ""}) {
    const MetalinkFile file = FileIn(File(std::string("<url priority=\"") + priority + "\">https://o.example/a</url>"));
    EXPECT_EQ(file.mirrors.front().priority, kLastPriority) << priority;
  }
  EXPECT_EQ(FileIn(File("<url location=\"d-\">https://o.example/a</url>")).mirrors.front().location, "");
}

TEST(Metalink, PiecesCountOnlyIfTheyCoverTheSize) {
  const std::string hash = "<hash>" + std::string(40, '0') + "</hash>";
  const auto pieces = [&](const std::string& size, const std::string& length, const std::string& type,
                          const std::string& hashes) {
    return FileIn(File(size + "<pieces type=\"" + type + "\" length=\"" + length + "\">" + hashes + "</pieces>" + kUrl))
        .pieces;
  };
  EXPECT_TRUE(pieces("<size>10</size>", "5", "sha-1", hash + hash));
  EXPECT_TRUE(pieces("<size>10</size>", "9223372036854775807", "sha-1", hash));
  EXPECT_FALSE(pieces("", "5", "sha-1", hash + hash));
  EXPECT_FALSE(pieces("<size>0</size>", "5", "sha-1", ""));
  EXPECT_FALSE(pieces("<size>10</size>", "5", "sha-1", hash));
  EXPECT_FALSE(pieces("<size>11</size>", "5", "sha-1", hash + hash));
  EXPECT_FALSE(pieces("<size>10</size>", "0", "sha-1", hash + hash));
  EXPECT_FALSE(pieces("<size>10</size>", "-5", "sha-1", hash + hash));
  EXPECT_FALSE(pieces("<size>10</size>", "5", "sha-256", hash + hash));
  EXPECT_FALSE(pieces("<size>10</size>", "5", "sha-1", hash + "<hash>zz</hash>"));
}

TEST(Metalink, FilesBeyondTheLimitAreDropped) {
  std::string inside;
  for (std::size_t i = 0; i <= kMostMetalinkFiles; ++i)
    inside.append("<file name=\"a\">").append(kUrl).append("</file>");
  EXPECT_EQ(ReadMetalink(Document(inside))->size(), kMostMetalinkFiles);
}

TEST(Metalink, AFileIsAddedWithItsFirstMirrorAsAddress) {
  const MetalinkFile file = FileIn(File("<size>7</size><hash type=\"sha-1\">" + std::string(40, '0') +
                                        "</hash><url priority=\"2\">https://b.example/x</url>"
                                        "<url priority=\"1\">https://a.example/x</url>"));
  const MetalinkAdd made = AddOf(file, false);
  EXPECT_EQ(made.url, "https://a.example/x");
  EXPECT_EQ(made.name, "a.iso");
  EXPECT_EQ(made.add.size, 7);
  EXPECT_EQ(made.add.checksum, (Checksum{ChecksumKind::Sha1, std::string(40, '0')}));
  ASSERT_EQ(made.add.mirrors.size(), 1U);
  EXPECT_EQ(made.add.mirrors[0].url, "https://b.example/x");
  EXPECT_FALSE(made.add.hashesAreSafe);
  EXPECT_TRUE(AddOf(file, true).add.hashesAreSafe);
}

TEST(Metalink, LocalFilesAreKnownByTheirBeginning) {
  EXPECT_TRUE(LooksLikeMetalink("<?xml version=\"1.0\"?>\n<!-- a -->\n<metalink xmlns=\"x\">"));
  EXPECT_TRUE(LooksLikeMetalink("\xEF\xBB\xBF  <metalink>"));
  EXPECT_FALSE(LooksLikeMetalink("<?xml version=\"1.0\"?><html>" + std::string(5000, ' ') + "<metalink>"));
  EXPECT_FALSE(LooksLikeMetalink("https://o.example/<metalink>"));
  EXPECT_FALSE(LooksLikeMetalink(""));
}

TEST(Metalink, AddressesThatNameOneEndInItsExtension) {
  EXPECT_TRUE(NamesMetalink("https://o.example/a/b.META4?x=1"));
  EXPECT_TRUE(NamesMetalink("ftp://o.example/b%2Emeta4"));
  EXPECT_FALSE(NamesMetalink("https://o.example/b.meta4/c"));
  EXPECT_FALSE(NamesMetalink("https://o.example/b?c.meta4"));
  EXPECT_FALSE(NamesMetalink("b.meta4"));
}

}  // namespace
}  // namespace pellora
