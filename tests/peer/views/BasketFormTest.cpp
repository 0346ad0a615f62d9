// The drop basket's widget: the mouse and drags that it passes to its window, and the menu at the pointer.
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <memory>
#include <string>

#include "SimPlatform.h"
#include "Stage.h"
#include "app/App.h"
#include "capture/DownloadBasket.h"
#include "capture/PelloraCatcher.h"
#include "core/Program.h"
#include "desktop/views/BasketForm.h"
#include "mainwin/AddList.h"
#include "mainwin/MainWindow.h"
#include "ports/Tray.h"

namespace pellora {

namespace {

using testing_views::Stage;

// The program in virtual time with real widgets.
class BasketWidget : public ::testing::Test {
 protected:
  BasketWidget()
      : windows(sim.gate()),
        platform{sim.gate(),     sim.loop(),      sim.tasks(),   sim.loop(),      sim.network(), sim.disk(),
                 sim.settings(), sim.clipboard(), sim.dialogs(), sim.shell(),     sim.machine(), sim.locale(),
                 sim.tray(),     windows,         sim.media(),   sim.background()},
        app(std::make_unique<App>(platform)) {
    sim.disk().Put("/prog/english.txt",
                   SimContent(std::string("700=&Open Pellora!\n701=&Pause all downloads\n702=&Resume all downloads\n"
                                          "703=&Exit\n704=Pellora!\n805=&Close Basket\n")));
    sim.Do([&] { app->Start(); });
    Settle();
    sim.Do([&] { app->mainWindow().ShowBasket(true); });
    Settle();
  }
  ~BasketWidget() override {
    sim.DropProgram();
    sim.gate().LetGoOfAll();
    app.reset();
    Stage::Settle();
  }
  void Settle() {
    sim.RunFor(1);
    Stage::Settle();
  }
  QWidget& Form() { return *Stage::Form(app->basket()); }
  // Whether a drag of that content was accepted.
  bool Drop(const QMimeData& data) {
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Form(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Form(), &drop);
    Settle();
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
  }

  SimPlatform sim;
  QtWindowSystem windows;
  Platform platform;
  std::unique_ptr<App> app;
};

TEST_F(BasketWidget, IsA32PixelSquareAtItsWindowsPosition) {
  EXPECT_EQ(Form().size(), QSize(32, 32));
  const ScreenSize screen = windows.Screen();
  EXPECT_EQ(Form().pos().x(), screen.width / 2 - 32);
  EXPECT_TRUE(Form().windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(Form().windowHandle()->flags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(Form().accessibleName(), QStringLiteral("Download basket"));
}

TEST_F(BasketWidget, MovesWithItsWindow) {
  app->basket().Left = 12.6;
  app->basket().Top = 7.2;
  Settle();
  EXPECT_EQ(Form().pos(), QPoint(13, 7));
}

TEST_F(BasketWidget, AcceptsADroppedTextAndADroppedLink) {
  QMimeData text;
  text.setText(QStringLiteral(" http://origin.example/a.zip"));
  EXPECT_TRUE(Drop(text));
  QMimeData link;  // from a file manager or browser, without a plain text
  link.setUrls({QUrl(QStringLiteral("http://origin.example/b.zip"))});
  EXPECT_TRUE(Drop(link));
  ASSERT_EQ(app->program().DownloadCount, 2);
  EXPECT_EQ(app->program().Download(1).URL, " http://origin.example/a.zip");
  EXPECT_EQ(app->program().Download(2).URL, "http://origin.example/b.zip");
}

TEST_F(BasketWidget, ReadsADroppedTextUpToItsNul) {
  QMimeData text;
  text.setData(QStringLiteral("text/plain"), QByteArray("http://origin.example/a.zip\0junk", 32));
  EXPECT_TRUE(Drop(text));
  ASSERT_EQ(app->program().DownloadCount, 1);
  EXPECT_EQ(app->program().Download(1).URL, "http://origin.example/a.zip");
}

TEST_F(BasketWidget, OffersTheLinksOfAListWithoutText) {
  QMimeData links;
  links.setUrls(
      {QUrl(QStringLiteral("http://origin.example/a.zip")), QUrl(QStringLiteral("http://origin.example/b.zip"))});
  EXPECT_TRUE(Drop(links));
  EXPECT_EQ(app->program().DownloadCount, 0);
  const AddList& list = *app->mainWindow().addList;
  EXPECT_TRUE(list.Visible());
  EXPECT_EQ(list.ListView1.Rows().size(), 2U);
}

TEST_F(BasketWidget, AcceptsALinkOfAListUnchanged) {
  QMimeData links;
  links.setData(QStringLiteral("text/uri-list"), "# a link\r\nftp://joe:secret@origin.example/a%20b%2Fc.zip\r\n");
  EXPECT_TRUE(Drop(links));
  ASSERT_EQ(app->program().DownloadCount, 1);
  EXPECT_EQ(app->program().Download(1).URL, "ftp://joe:secret@origin.example/a%20b%2Fc.zip");
}

TEST_F(BasketWidget, IgnoresFilesAndScripts) {
  for (const char* const url : {"file:///etc/passwd", "javascript:alert(1)", "data:text/plain,http://a/b"}) {
    QMimeData link;
    link.setUrls({QUrl(QString::fromLatin1(url))});
    EXPECT_FALSE(Drop(link)) << url;
  }
  EXPECT_EQ(app->program().DownloadCount, 0);
  EXPECT_TRUE(sim.dialogs().Boxes().empty());
}

TEST_F(BasketWidget, CanBeHiddenWhileDragged) {
  const QPoint place = Form().pos();
  QTest::mousePress(&Form(), Qt::LeftButton, {}, QPoint(10, 10));
  sim.Do([&] { app->mainWindow().ShowBasket(false); });
  Settle();
  EXPECT_FALSE(Form().isVisible());
  QTest::mouseRelease(&Form(), Qt::LeftButton, {}, QPoint(10, 10));
  sim.Do([&] { app->mainWindow().ShowBasket(true); });
  Settle();
  EXPECT_TRUE(Form().isVisible());
  EXPECT_EQ(Form().pos(), place);
}

TEST_F(BasketWidget, IgnoresOtherDrops) {
  QMimeData picture;
  picture.setImageData(QImage(2, 2, QImage::Format_RGB32));
  EXPECT_FALSE(Drop(picture));
  QMimeData text;
  text.setText(QStringLiteral("origin.example/a.zip"));
  EXPECT_FALSE(Drop(text));
  EXPECT_EQ(app->program().DownloadCount, 0);
}

TEST_F(BasketWidget, ShowsCloseBasketOnlyInItsOwnMenu) {
  QTest::mouseClick(&Form(), Qt::RightButton, {}, QPoint(9, 9));
  Stage::Settle();
  auto* const menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  QStringList captions;
  for (const QAction* action : menu->actions()) captions << (action->isSeparator() ? "-" : action->text());
  EXPECT_EQ(captions.join(u'|'),
            QStringLiteral("&Open Pellora!|&Pause all downloads|&Resume all downloads|-|&Close Basket|&Exit"));
  EXPECT_EQ(menu->defaultAction()->objectName(), QStringLiteral("openwin"));
  EXPECT_FALSE(app->catcher().closebasket.Visible());
  menu->actions().at(4)->trigger();
  menu->close();
  Settle();
  EXPECT_FALSE(Form().isVisible());
  EXPECT_FALSE(app->mainWindow().sdb.Checked);
}

}  // namespace

}  // namespace pellora
