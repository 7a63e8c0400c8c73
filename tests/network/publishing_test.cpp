// Publishing from the window: what a START, the records and an alarm hand to the broker, and
// the small settings window. The broker is away (a refused port), so everything must wait
// in the queue beside the log, in order, and the status line must say so.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTest>

#include "app/window_fixture.h"
#include "capture/run_control.h"
#include "capture/source_factory.h"
#include "logging/data_log_panel.h"
#include "network/mqtt_link.h"
#include "network/publishing_window.h"
#include "support/closed_port.h"

namespace corvane::testing {
namespace {

QString AwayBroker(const char* station) {
  return QStringLiteral("mqtt://127.0.0.1:%1/corvane/%2").arg(ClosedPort()).arg(station);
}

// The CSV's field `column` (0-based) of its last row.
std::string LastCsvField(const std::vector<std::string>& lines, int column) {
  std::string field;
  std::string row = lines.back();
  for (int i = 0; i <= column; ++i) {
    const size_t comma = row.find(',');
    field = row.substr(0, comma);
    row = comma == std::string::npos ? std::string() : row.substr(comma + 1);
  }
  return field;
}

TEST_F(WindowTest, WithTheBrokerAwayTheRunTheRecordsAndTheAlarmWaitInOrderBesideTheLog) {
  WriteIni(DesignExampleIni());
  CorvaneWindow& w = Make();
  int second = 7;
  w.setClock([&] { return QDateTime(QDate(2012, 6, 15), QTime(14, 3, second)); });
  QString error;
  ASSERT_TRUE(w.setMqtt(AwayBroker("G4ABC"), QString(), &error)) << error.toStdString();
  Pick(Find<QComboBox>("LogInterval"), "1s");
  w.setLogging(true);
  SourceEntry beacon;
  beacon.kind = SourceEntry::Kind::TestSignal;
  beacon.text = kTestSignalText;
  w.selectSource(beacon);
  w.setFastMode(true);
  w.pressStart();
  ASSERT_TRUE(w.captureRunning());
  // Only the ticks given here make records.
  w.runControl()->stop(false);
  for (int i = 0; i < 2; ++i) {
    ++second;
    w.Timer1_Timer();
  }
  w.engine().SN1HzDb = 45;
  w.params().AlarmThreshDb = 40;
  w.PlayAlarmSound();  // what the engine calls on the alarm's rising edge

  QLabel* state = Label("MqttState");
  const QString expected = "MQTT: broker unreachable (Connection refused), 4 queued";
  (void)QTest::qWaitFor([&] { return state->text().startsWith(expected); }, 30000);
  ASSERT_TRUE(state->text().startsWith(expected)) << state->text().toStdString();

  const std::vector<std::string> queue = FileLines("SIGREC.TXT.mqtt-queue");
  ASSERT_EQ(queue.size(), 5u);  // the header, then the messages
  EXPECT_EQ(queue[1].rfind("D {\"station\":\"G4ABC\",\"program\":\"Corvane ", 0), 0u) << queue[1];
  ASSERT_TRUE(w.dataLog().WaitForWrites());
  const std::vector<std::string> csv = FileLines("SIGREC.csv");
  ASSERT_GE(csv.size(), 2u);
  const std::string utc = LastCsvField(csv, 0);
  EXPECT_EQ(queue[2].rfind("R {\"station\":\"G4ABC\",\"utc\":", 0), 0u) << queue[2];
  EXPECT_NE(queue[3].find("\"utc\":\"" + utc + "\""), std::string::npos) << queue[3];
  EXPECT_NE(queue[4].find("\"snr_1hz_db\":45.00,\"threshold_db\":40.00"), std::string::npos)
      << queue[4];
  EXPECT_EQ(queue[4].rfind("A ", 0), 0u) << queue[4];
}

TEST_F(WindowTest, PublishingSettingsFromTheMenuAreCheckedAndKeptForTheNextStart) {
  CorvaneWindow& w = Make();
  w.show();
  w.findChild<QAction*>("StationNetwork")->trigger();
  auto* settings = w.findChild<PublishingWindow*>("PublishingWindow");
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(settings->isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  settings->Url->setText("mqtt://station:secret@broker.example/corvane/G4ABC");
  settings->Publish->setChecked(true);
  EXPECT_FALSE(settings->Apply());
  EXPECT_TRUE(settings->Error->text().contains("no user or password"));
  EXPECT_FALSE(w.mqtt().enabled());

  const QString url = AwayBroker("G4ABC");
  settings->Url->setText(url);
  QTest::mouseClick(settings->ApplyButton, Qt::LeftButton);
  EXPECT_EQ(settings->Error->text(), "");
  EXPECT_TRUE(w.mqtt().enabled());
  (void)QTest::qWaitFor([&] { return settings->Status->text().contains("unreachable"); }, 30000);
  EXPECT_TRUE(settings->Status->text().startsWith("MQTT: broker unreachable"))
      << settings->Status->text().toStdString();

  // Kept at Apply, not only at a clean end: the next start takes them up again.
  window_.reset();
  CorvaneWindow& again = Make();
  EXPECT_EQ(again.mqtt().settings().url, url);
  EXPECT_TRUE(again.mqtt().enabled());
  // The next tests start without a broker.
  QSettings().remove("mqtt");
}

}  // namespace
}  // namespace corvane::testing
