// Notifications go to org.freedesktop.Notifications on the bus, and to the
// fallback when nobody answers there. The tests run their own bus daemon.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/qt/desktop_notifier.h"
#include "qt_test_support.h"

namespace tarnwick::x11 {
namespace {

using testing::wait_until;

/// A notification server that records the calls it gets.
class RecordingServer : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    calls.push_back(message);
    connection.send(message.createReply(QVariant::fromValue(7u)));
    return true;
  }
  std::vector<QDBusMessage> calls;
};

/// A private session bus that starts no services of the machine's own (so that an installed
/// notification daemon is never activated behind the test's back).
constexpr char BUS_CONFIG[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

class DesktopNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TARNWICK_REQUIRE_DISPLAY();
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
    ASSERT_TRUE(scratch.isValid());
    const QString config = scratch.filePath("bus.conf");
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QString::fromUtf8(BUS_CONFIG).arg(scratch.path()).toUtf8());
    file.close();
    bus_daemon.start(daemon, {"--config-file=" + config, "--nofork", "--print-address=1"});
    ASSERT_TRUE(bus_daemon.waitForReadyRead(5000));
    address = QString::fromUtf8(bus_daemon.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());
  }
  void TearDown() override {
    QDBusConnection::disconnectFromBus("tarnwick-client");
    QDBusConnection::disconnectFromBus("tarnwick-server");
    if (bus_daemon.state() != QProcess::NotRunning) {
      bus_daemon.kill();
      bus_daemon.waitForFinished();
    }
  }

  QDBusConnection connect_as(const char* name) const { return QDBusConnection::connectToBus(address, name); }

  QTemporaryDir scratch;
  QProcess bus_daemon;
  QString address;
  std::vector<std::pair<QString, QString>> fallbacks;
  DesktopNotifier::Fallback record_fallback() {
    return [this](const QString& summary, const QString& body) { fallbacks.emplace_back(summary, body); };
  }
};

TEST_F(DesktopNotifierTest, PostsNotifyWithTheAppNameSummaryAndBothBodyLines) {
  QDBusConnection server_bus = connect_as("tarnwick-server");
  RecordingServer server;
  ASSERT_TRUE(server_bus.registerVirtualObject("/org/freedesktop/Notifications", &server));
  ASSERT_TRUE(server_bus.registerService("org.freedesktop.Notifications"));

  DesktopNotifier notifier(record_fallback(), connect_as("tarnwick-client"));
  notifier.post("Tarnwick", "System Update", "Active - Prevention enabled");
  ASSERT_TRUE(wait_until([&] { return !server.calls.empty(); }));

  const QDBusMessage& call = server.calls.front();
  EXPECT_EQ(call.interface(), "org.freedesktop.Notifications");
  EXPECT_EQ(call.member(), "Notify");
  const QList<QVariant> args = call.arguments();
  ASSERT_EQ(args.size(), 8);
  EXPECT_EQ(args[0].toString(), "Tarnwick");
  EXPECT_EQ(args[1].toUInt(), 0u);
  EXPECT_EQ(args[3].toString(), "Tarnwick");
  EXPECT_EQ(args[4].toString(), "System Update\nActive - Prevention enabled");
  EXPECT_EQ(args[7].toInt(), -1);
  // The reply comes back and no fallback runs. Replies reach the notifier in
  // order: once a later notification, posted after the service has gone, has
  // fallen back, the first one's reply has been handled.
  ASSERT_TRUE(server_bus.unregisterService("org.freedesktop.Notifications"));
  notifier.post("Tarnwick", "System Update", "Session ended");
  ASSERT_TRUE(wait_until([&] { return !fallbacks.empty(); }));
  EXPECT_EQ(fallbacks, (std::vector<std::pair<QString, QString>>{{"Tarnwick", "System Update\nSession ended"}}));
  server_bus.unregisterObject("/org/freedesktop/Notifications");
}

TEST_F(DesktopNotifierTest, FallsBackWhenNoServiceAnswers) {
  DesktopNotifier notifier(record_fallback(), connect_as("tarnwick-client"));
  notifier.post("Tarnwick", "Autostart", "Enabled.");
  ASSERT_TRUE(wait_until([&] { return !fallbacks.empty(); }));
  EXPECT_EQ(fallbacks.front(), std::make_pair(QString("Tarnwick"), QString("Autostart\nEnabled.")));
}

TEST_F(DesktopNotifierTest, FallsBackAtOnceWithoutABus) {
  DesktopNotifier notifier(record_fallback(), QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "none"));
  notifier.post("Tarnwick", "System Update", "Session ended");
  ASSERT_EQ(fallbacks.size(), 1u);
  EXPECT_EQ(fallbacks.front().second, "System Update\nSession ended");
  QDBusConnection::disconnectFromBus("none");
}

}  // namespace
}  // namespace tarnwick::x11
